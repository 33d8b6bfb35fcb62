// The fake's clock: wall time plus an offset that tests move through the control server.
let offsetMs = 0;

export const clock = {
  now(): number {
    return Date.now() + offsetMs;
  },
  iso(ms: number = Date.now() + offsetMs): string {
    return new Date(ms).toISOString();
  },
  setOffset(ms: number): void {
    offsetMs = ms;
  },
  offset(): number {
    return offsetMs;
  },
};
