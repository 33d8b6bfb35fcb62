// The "playing" indicator: three bars pulsing one after the other, in the colour of the text around them.
// Their motion is in `.qvn-playing-bar` (index.css): a few steps a second rather than a continuous curve,
// still while the window is hidden or unfocused (see motion.ts), and none at all for reduced motion.

const BARS = [
  { height: "60%", delay: "0ms" },
  { height: "100%", delay: "250ms" },
  { height: "40%", delay: "500ms" },
] as const;

export function PlayingBars({ className = "" }: { className?: string }) {
  return (
    <span aria-hidden className={`flex h-4 items-end gap-[2px] ${className}`} data-testid="playing-bars">
      {BARS.map((bar) => (
        <span key={bar.delay} className="qvn-playing-bar w-1 rounded-sm" style={{ height: bar.height, animationDelay: bar.delay }} />
      ))}
    </span>
  );
}
