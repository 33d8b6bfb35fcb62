import type { CSSProperties } from "react";

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  label: string;
  /** The value as read aloud (aria-valuetext). */
  valueText?: string;
  disabled?: boolean;
  id?: string;
  className?: string;
}

/** A horizontal range slider, filled with the accent colour up to its value. */
export function Slider({ value, min, max, step, onChange, label, valueText, disabled, id, className }: SliderProps) {
  const span = max - min;
  const fill = span > 0 ? Math.min(100, Math.max(0, ((value - min) / span) * 100)) : 0;
  return (
    <input
      id={id}
      type="range"
      min={min}
      max={max}
      step={step}
      value={value}
      disabled={disabled}
      aria-label={label}
      aria-valuetext={valueText}
      onChange={(event) => onChange(Number(event.currentTarget.value))}
      className={`qvn-slider w-full ${className ?? ""}`}
      style={{ "--qvn-slider-fill": `${fill}%` } as CSSProperties}
    />
  );
}
