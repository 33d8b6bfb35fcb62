// Renders the application's mark into the PNG icons of the bundle and of the web client.
//   node scripts/render-icons.mjs
// The mark: a rounded tile in deep violet with a ring broken by a sound-wave tail — a "Q" that listens.
import { deflateSync } from "node:zlib";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");

function crc32(buf) {
  let c, crc = 0xffffffff;
  for (let n = 0; n < buf.length; n++) {
    c = (crc ^ buf[n]) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function png(size, rgba) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((size * 4 + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const mix = (a, b, t) => a + (b - a) * t;
const clamp = (v) => Math.max(0, Math.min(1, v));

// Colour and coverage of the mark at (x, y) in [0, 1]².
function shade(x, y) {
  const cx = x - 0.5, cy = y - 0.5;
  // Rounded tile.
  const half = 0.46, radius = 0.12;
  const qx = Math.abs(cx) - (half - radius), qy = Math.abs(cy) - (half - radius);
  const tile = Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
  if (tile > 0) return null;
  const t = clamp((x + y) / 2);
  let color = [mix(0x5b, 0x1e, t), mix(0x21, 0x0b, t), mix(0xb6, 0x4a, t)];
  // The ring.
  const r = Math.hypot(cx, cy + 0.02);
  const ring = Math.abs(r - 0.24) < 0.055;
  // The tail: three short bars rising to the lower right, like a level meter.
  let bar = false;
  const bars = [[0.62, 0.70, 0.07], [0.70, 0.64, 0.11], [0.78, 0.58, 0.15]];
  for (const [bx, base, h] of bars) {
    if (Math.abs(x - bx) < 0.025 && y < base + 0.16 && y > base + 0.16 - h) bar = true;
  }
  if (ring || bar) {
    const g = clamp(y * 1.2 - 0.1);
    color = [mix(0x7c, 0x2d, g), mix(0xf5, 0xd4, g), mix(0xe1, 0xbf, g)];
  }
  return color;
}

function render(size) {
  const out = Buffer.alloc(size * size * 4);
  const ss = 4;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < ss; sy++) {
        for (let sx = 0; sx < ss; sx++) {
          const c = shade((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size);
          if (c) { r += c[0]; g += c[1]; b += c[2]; a += 1; }
        }
      }
      const i = (py * size + px) * 4;
      if (a > 0) {
        out[i] = Math.round(r / a);
        out[i + 1] = Math.round(g / a);
        out[i + 2] = Math.round(b / a);
      }
      out[i + 3] = Math.round((a / (ss * ss)) * 255);
    }
  }
  return png(size, out);
}

const targets = [
  ["icons/32x32.png", 32],
  ["icons/128x128.png", 128],
  ["icons/128x128@2x.png", 256],
  ["icons/icon.png", 512],
  ["web/public/marketing/quorvane-icon.png", 256],
];
for (const [file, size] of targets) {
  const path = join(root, file);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, render(size));
  console.log(`wrote ${file} (${size}x${size})`);
}
