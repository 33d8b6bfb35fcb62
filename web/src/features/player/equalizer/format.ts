// What the equaliser panel shows: value texts, reset values and the curve's drawing.

const round = (value: number) => Math.round(value);

/** A band's frequency as shown below its slider: 125, 1k, 1.5k, 16k. */
export function bandFrequencyText(frequency: number): string {
  if (frequency < 1000) return String(round(frequency));
  return `${Math.round(frequency / 100) / 10}k`;
}

/** A band's gain as shown above its slider, with "+" for positive values. */
export function bandGainText(gainDb: number): string {
  return `${gainDb > 0 ? "+" : ""}${gainDb}`;
}

/** A level in dB with one decimal: "+2.5 dB", "0.0 dB", "-3.0 dB". */
export function decibelText(db: number): string {
  return `${db > 0 ? "+" : ""}${db.toFixed(1)} dB`;
}

export function balanceText(balance: number): string {
  if (balance === 0) return "Centre";
  return `${balance < 0 ? "Left" : "Right"} ${round(Math.abs(balance) * 100)}%`;
}

export function stereoWidthText(width: number): string {
  if (width === 0) return "Mono";
  if (width === 1) return "As recorded";
  return `${round(width * 100)}%`;
}

export function percentText(fraction: number): string {
  return `${round(fraction * 100)}%`;
}

export function crossfadeText(seconds: number): string {
  return seconds === 0 ? "Off" : `${seconds} s`;
}

/** A slider's double-click value: 0 when its range includes negatives, 1 for the 0..2 range, else its minimum. */
export function sliderResetValue(min: number, max: number): number {
  if (min < 0) return 0;
  if (min === 0 && max === 2) return 1;
  return min;
}

/** The curve's vertical position in its 100 x 100 box. */
export function curveY(db: number): number {
  const clamped = Math.min(15, Math.max(-15, Number.isFinite(db) ? db : 0));
  return 50 - (clamped / 15) * 45;
}

const fixed = (value: number) => Number(value.toFixed(2));

/** The curve as an SVG line and the area under it, the points spread evenly from left to right. */
export function curvePaths(values: readonly number[]): { line: string; area: string } {
  if (values.length === 0) return { line: "", area: "" };
  const step = values.length > 1 ? 100 / (values.length - 1) : 0;
  const points = values.map((db, i) => `${fixed(i * step)},${fixed(curveY(db))}`);
  const line = `M${points.join(" L")}`;
  const lastX = fixed((values.length - 1) * step);
  return { line, area: `${line} L${lastX},100 L0,100 Z` };
}
