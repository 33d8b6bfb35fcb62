// A 2D context that records what a painter does to it (method calls, style
// assignments and gradient stops) instead of drawing pixels.

export interface Recording<T> {
  ctx: T;
  calls: string[];
}

const show = (value: unknown): string => {
  if (Array.isArray(value)) return `[${value.map(show).join(",")}]`;
  if (typeof value === "number") return String(Math.round(value * 1000) / 1000);
  if (value && typeof value === "object" && "label" in value) return String((value as { label: string }).label);
  return String(value);
};

export function recordingContext<T>(): Recording<T> {
  const calls: string[] = [];
  const state: Record<string, unknown> = {};
  let gradients = 0;
  const gradient = (kind: string) => {
    const label = `${kind}#${++gradients}`;
    return {
      label,
      addColorStop: (offset: number, colour: string) => calls.push(`${label}.stop(${show(offset)},${colour})`),
    };
  };
  const ctx = new Proxy(state, {
    get(target, key: string) {
      if (key in target) return target[key];
      return (...args: unknown[]) => {
        calls.push(`${key}(${args.map(show).join(",")})`);
        if (key === "createLinearGradient") return gradient("linear");
        if (key === "createRadialGradient") return gradient("radial");
        return undefined;
      };
    },
    set(target, key: string, value) {
      target[key] = value;
      calls.push(`${key}=${show(value)}`);
      return true;
    },
  });
  return { ctx: ctx as unknown as T, calls };
}
