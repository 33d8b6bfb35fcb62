import { RADIO_FILTERS, RADIO_FILTER_NAMES, type StationTune } from "../../api/contracts";

export interface StationTunerProps {
  tune: StationTune;
  onChange: (tune: StationTune) => void;
  disabled?: boolean;
}

const VARIETIES = [
  ["low", "Low"],
  ["medium", "Medium"],
  ["high", "High"],
] as const;

const SELECTIONS = [
  ["familiar", "Familiar", 2],
  ["blend", "Blend", 3],
  ["discover", "Discover", 4],
] as const;

const chip = (on: boolean) =>
  `rounded-full px-3 py-1.5 text-sm transition-colors disabled:opacity-50 ${
    on ? "bg-fg text-paper" : "bg-highlight text-fg hover:bg-ink/20"
  }`;

function Rings({ count }: { count: number }) {
  return (
    <svg aria-hidden viewBox="0 0 40 40" className="size-8">
      {Array.from({ length: count }, (_, i) => (
        <circle key={i} cx="20" cy="20" r={5 + i * 4.5} fill="none" stroke="currentColor" strokeWidth="1.5" />
      ))}
    </svg>
  );
}

/** Variety, selection and filters of one station; every control reports the whole new tune. */
export function StationTuner({ tune, onChange, disabled = false }: StationTunerProps) {
  return (
    <div className="flex flex-col gap-5">
      <fieldset className="flex flex-col gap-2" disabled={disabled}>
        <legend className="mb-2 text-sm font-bold">Artist variety</legend>
        <div role="radiogroup" aria-label="Artist variety" className="inline-flex w-fit rounded-full bg-highlight p-1">
          {VARIETIES.map(([value, label]) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={tune.variety === value}
              onClick={() => onChange({ ...tune, variety: value })}
              className={`rounded-full px-4 py-1.5 text-sm ${tune.variety === value ? "bg-fg text-paper" : ""}`}
            >
              {label}
            </button>
          ))}
        </div>
      </fieldset>
      <fieldset className="flex flex-col gap-2" disabled={disabled}>
        <legend className="mb-2 text-sm font-bold">Song selection</legend>
        <div role="radiogroup" aria-label="Song selection" className="grid grid-cols-3 gap-2">
          {SELECTIONS.map(([value, label, rings]) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={tune.selection === value}
              onClick={() => onChange({ ...tune, selection: value })}
              className={`flex flex-col items-center gap-1 rounded-lg p-3 text-sm ring-1 ${
                tune.selection === value ? "bg-ink/10 ring-fg" : "ring-ink/10 hover:bg-ink/5"
              }`}
            >
              <Rings count={rings} />
              {label}
            </button>
          ))}
        </div>
      </fieldset>
      <fieldset className="flex flex-col gap-2" disabled={disabled}>
        <legend className="mb-2 text-sm font-bold">Filters</legend>
        <div className="flex flex-wrap gap-2">
          {RADIO_FILTERS.map((filter) => {
            const on = tune.filters.includes(filter);
            return (
              <button
                key={filter}
                type="button"
                aria-pressed={on}
                disabled={disabled}
                onClick={() =>
                  onChange({
                    ...tune,
                    filters: on ? tune.filters.filter((f) => f !== filter) : RADIO_FILTERS.filter((f) => f === filter || tune.filters.includes(f)),
                  })
                }
                className={chip(on)}
              >
                {RADIO_FILTER_NAMES[filter]}
              </button>
            );
          })}
        </div>
      </fieldset>
    </div>
  );
}

export { chip as chipClass };
