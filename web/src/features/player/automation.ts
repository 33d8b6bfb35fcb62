// Ends the automation of the audio graph's parameters once a change has played out.
//
// The desktop web engine works a parameter out sample by sample for as long as its timeline holds an
// event, a past one too, and a `setTargetAtTime` never ends by itself: a filter whose frequency, gain or
// Q was once ramped then works out its coefficients for every sample, for good. Measured while a song
// plays, that doubled the audio thread's work. So a ramp is settled once the context's time is past its
// end: the timeline is cleared and the parameter holds its plain value, as a graph never changed does.

/** What the settling uses of an audio parameter. */
export interface SettlingParam {
  value: number;
  cancelScheduledValues(time: number): unknown;
}

/** What the settling uses of the audio context: its time, and whether it is gone. */
export interface SettlingClock {
  readonly currentTime: number;
  readonly state?: string;
}

/** Time constants of a `setTargetAtTime` after which it counts as arrived: e^-8 of the change is left. */
export const SETTLE_TIME_CONSTANTS = 8;
/** Waited past a change's end, and between looks while the context's time stands still. */
export const SETTLE_RECHECK_MS = 250;

const pending = new WeakMap<SettlingParam, ReturnType<typeof setTimeout>>();

function forget(param: SettlingParam): void {
  const timer = pending.get(param);
  if (timer !== undefined) clearTimeout(timer);
  pending.delete(param);
}

/** Sets `value` at once, with nothing left on the parameter's timeline (a settling on the way is dropped). */
export function holdValue(param: SettlingParam, value: number): void {
  forget(param);
  param.cancelScheduledValues(0);
  param.value = value;
}

/**
 * Once the context's time has passed `endsAt` (seconds), holds `value` (see `holdValue`). Called after
 * each ramp; a later ramp or hold of the same parameter replaces it. The time is the context's, not the
 * clock's: a suspended context does not finish its ramps, so the settling waits for it.
 */
export function settleAt(clock: SettlingClock, param: SettlingParam, value: number, endsAt: number): void {
  forget(param);
  const look = (): void => {
    pending.delete(param);
    if (clock.state === "closed") return;
    const left = endsAt - clock.currentTime;
    if (left > 0) {
      pending.set(param, setTimeout(look, Math.max(left * 1000, SETTLE_RECHECK_MS)));
      return;
    }
    holdValue(param, value);
  };
  pending.set(param, setTimeout(look, Math.max(0, endsAt - clock.currentTime) * 1000 + SETTLE_RECHECK_MS));
}
