// The signed-out screens' backdrop: a slow procedural pattern in the brand
// hue, drawn with WebGL as one still frame and drawn again when the window is
// resized. Without WebGL, or when the shader cannot be set up, there is none.

import { Mesh, Program, Renderer, Triangle } from "ogl";

export const PATTERN = { hueShift: 141, noise: 0.05, scanlines: 0.2, speed: 0.4 } as const;
/** The moment of the animation that the still frame shows. */
const STILL_TIME_S = 12;

const VERTEX = /* glsl */ `
attribute vec2 position;
attribute vec2 uv;
varying vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = vec4(position, 0.0, 1.0);
}`;

const FRAGMENT = /* glsl */ `
precision highp float;
uniform float uTime;
uniform float uHueShift;
uniform float uNoise;
uniform float uScanlines;
uniform vec2 uResolution;
varying vec2 vUv;

vec3 hueRotate(vec3 colour, float degrees) {
  float a = radians(degrees);
  float c = cos(a);
  float s = sin(a);
  mat3 m = mat3(
    0.299 + 0.701 * c + 0.168 * s, 0.587 - 0.587 * c + 0.330 * s, 0.114 - 0.114 * c - 0.497 * s,
    0.299 - 0.299 * c - 0.328 * s, 0.587 + 0.413 * c + 0.035 * s, 0.114 - 0.114 * c + 0.292 * s,
    0.299 - 0.300 * c + 1.250 * s, 0.587 - 0.588 * c - 1.050 * s, 0.114 + 0.886 * c - 0.203 * s);
  return clamp(colour * m, 0.0, 1.0);
}

float hash(vec2 p) {
  return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main() {
  vec2 p = (vUv - 0.5) * vec2(uResolution.x / uResolution.y, 1.0) * 3.0;
  float t = uTime;
  float v = 0.0;
  v += sin(p.x * 1.7 + t);
  v += sin((p.y * 1.3 + t) * 0.8);
  v += sin((p.x + p.y) * 1.1 + t * 0.7);
  v += sin(length(p + vec2(sin(t * 0.3), cos(t * 0.4))) * 2.2 - t);
  v *= 0.25;
  vec3 base = vec3(0.55 + 0.45 * sin(v * 3.14159), 0.25 + 0.25 * cos(v * 2.4), 0.15);
  vec3 colour = hueRotate(base, uHueShift) * (0.35 + 0.4 * smoothstep(-1.0, 1.0, v));
  colour += (hash(gl_FragCoord.xy) - 0.5) * uNoise;
  colour *= 1.0 - uScanlines * 0.5 * (1.0 + sin(gl_FragCoord.y * 3.14159));
  gl_FragColor = vec4(colour, 1.0);
}`;

export interface PatternBackground {
  canvas: HTMLCanvasElement;
  /** Redraws the still frame at the container's current size. */
  draw(): void;
  destroy(): void;
}

/** Sets the background up in the container; null when WebGL or the shader is not available. */
export function createPatternBackground(container: HTMLElement): PatternBackground | null {
  try {
    const canvas = document.createElement("canvas");
    const attributes: WebGLContextAttributes = { alpha: false, antialias: false, depth: false };
    const gl2 = canvas.getContext("webgl2", attributes) as WebGL2RenderingContext | null;
    const gl: WebGLRenderingContext | WebGL2RenderingContext | null = gl2 ?? (canvas.getContext("webgl", attributes) as WebGLRenderingContext | null);
    if (!gl) return null;
    const renderer = new Renderer({ canvas, webgl: gl2 ? 2 : 1, dpr: Math.min(window.devicePixelRatio || 1, 2), ...attributes });
    const program = new Program(renderer.gl, {
      vertex: VERTEX,
      fragment: FRAGMENT,
      uniforms: {
        uTime: { value: STILL_TIME_S * PATTERN.speed },
        uHueShift: { value: PATTERN.hueShift },
        uNoise: { value: PATTERN.noise },
        uScanlines: { value: PATTERN.scanlines },
        uResolution: { value: [1, 1] },
      },
    });
    if (!gl.getProgramParameter(program.program, gl.LINK_STATUS)) {
      program.remove();
      return null;
    }
    const mesh = new Mesh(renderer.gl, { geometry: new Triangle(renderer.gl), program });
    const draw = () => {
      const width = Math.max(1, container.clientWidth);
      const height = Math.max(1, container.clientHeight);
      renderer.setSize(width, height);
      program.uniforms.uResolution.value = [width, height];
      renderer.render({ scene: mesh });
    };
    canvas.style.width = "100%";
    canvas.style.height = "100%";
    canvas.style.display = "block";
    container.appendChild(canvas);
    draw();
    return {
      canvas,
      draw,
      destroy: () => {
        canvas.remove();
        gl.getExtension("WEBGL_lose_context")?.loseContext();
      },
    };
  } catch {
    return null;
  }
}
