import { twMerge } from "tailwind-merge";

export interface ProgressRingProps {
  /** Done share, 0 to 1. */
  share: number;
  /** "large" fills its (positioned) parent over a button; "small" sits in a list row. */
  size: "large" | "small";
  testId: string;
  className?: string;
}

const SIZES = {
  large: { box: 32, radius: 14, stroke: 2.5, className: "absolute inset-0 size-full", path: "transition-[stroke-dashoffset]" },
  small: { box: 20, radius: 8, stroke: 2, className: "size-5 shrink-0", path: "" },
} as const;

/** A ring that fills clockwise from the top with the share done, in the accent colour. */
export function ProgressRing({ share, size, testId, className }: ProgressRingProps) {
  const { box, radius, stroke, className: frame, path } = SIZES[size];
  const centre = box / 2;
  const length = 2 * Math.PI * radius;
  return (
    <svg aria-hidden viewBox={`0 0 ${box} ${box}`} className={twMerge(frame, "-rotate-90", className)}>
      <circle cx={centre} cy={centre} r={radius} fill="none" strokeWidth={stroke} className="stroke-ink/15" />
      <circle
        data-testid={testId}
        data-progress={share.toFixed(3)}
        cx={centre}
        cy={centre}
        r={radius}
        fill="none"
        strokeWidth={stroke}
        strokeLinecap={size === "large" ? "round" : undefined}
        strokeDasharray={length}
        strokeDashoffset={length * (1 - share)}
        className={twMerge("stroke-accent-bright", path)}
      />
    </svg>
  );
}
