// The fake's clock: wall time plus an offset that tests move through the control server.
// With a fixed start (`--now`), the clock starts at that time instead of the wall time and runs on
// from there, so that data generated at start (and after a reset) falls into the same days every run.
let offsetMs = 0;
let startMs: number | null = null;
let startedAtWallMs = Date.now();

export const clock = {
  now(): number {
    const wall = Date.now();
    return (startMs === null ? wall : startMs + (wall - startedAtWallMs)) + offsetMs;
  },
  iso(ms: number = clock.now()): string {
    return new Date(ms).toISOString();
  },
  setOffset(ms: number): void {
    offsetMs = ms;
  },
  offset(): number {
    return offsetMs;
  },
  /** Makes the clock start at `ms` (null: the wall time) and clears the offset. */
  startAt(ms: number | null): void {
    startMs = ms;
    startedAtWallMs = Date.now();
    offsetMs = 0;
  },
  /** Back to how it started: no offset, and a fixed start begins again at its time. */
  reset(): void {
    clock.startAt(startMs);
  },
};
