import { useState } from "react";
import { CalendarDays, ChevronLeft, ChevronRight } from "lucide-react";
import { Popover } from "../../../components/Popover";
import { noonUtc, pickerMonth, shiftMonthKey } from "./model";
import { dateTimeFormat } from "../../../lib/intl";

const WEEKDAY_INITIALS = ["M", "T", "W", "T", "F", "S", "S"];

export interface DatePickerProps {
  /** A real calendar day ("YYYY-MM-DD"). */
  value: string;
  min: string | null;
  max: string;
  onChange: (date: string) => void;
}

function buttonText(value: string): string {
  const date = noonUtc(value);
  return date
    ? dateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric", timeZone: "UTC" }).format(date)
    : value;
}

function monthHeading(monthKey: string): string {
  const date = noonUtc(`${monthKey}-01`);
  return date
    ? dateTimeFormat(undefined, { month: "long", year: "numeric", timeZone: "UTC" }).format(date)
    : monthKey;
}

export function DatePicker({ value, min, max, onChange }: DatePickerProps) {
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(value.slice(0, 7));
  const text = buttonText(value);


  const month = pickerMonth(shown, value, min, max);
  const arrow = "flex size-8 items-center justify-center rounded-full hover:bg-ink/10 disabled:opacity-30";
  return (
    <Popover
      open={open}
      onOpenChange={(opening) => {
        if (opening) setShown(value.slice(0, 7));
        setOpen(opening);
      }}
      label="Pick a date"
      align="start"
      className="w-72 rounded-xl bg-highlight p-3"
      trigger={
        <button
          type="button"
          aria-label={`Travel to a date, now ${text}`}
          className="flex items-center gap-2 rounded-full bg-ink/10 px-4 py-1.5 text-sm hover:bg-ink/15"
        >
          <CalendarDays className="size-4" aria-hidden />
          {text}
        </button>
      }
    >
      <div className="mb-2 flex items-center justify-between">
        <button
          type="button"
          aria-label="Previous month"
          disabled={!month.previousEnabled}
          onClick={() => setShown((m) => shiftMonthKey(m, -1))}
          className={arrow}
        >
          <ChevronLeft className="size-4" aria-hidden />
        </button>
        <span className="text-sm font-bold">{monthHeading(shown)}</span>
        <button
          type="button"
          aria-label="Next month"
          disabled={!month.nextEnabled}
          onClick={() => setShown((m) => shiftMonthKey(m, 1))}
          className={arrow}
        >
          <ChevronRight className="size-4" aria-hidden />
        </button>
      </div>
      <div className="grid grid-cols-7 gap-1 text-center text-xs">
        {WEEKDAY_INITIALS.map((d, i) => (
          <span key={i} aria-hidden className="text-fg-muted">
            {d}
          </span>
        ))}
        {Array.from({ length: month.blanks }, (_, i) => (
          <span key={`blank${i}`} />
        ))}
        {month.days.map((day) => (
          <button
            key={day.date}
            type="button"
            disabled={day.disabled}
            // The whole date, which holds the day number the button shows.
            aria-label={buttonText(day.date)}
            aria-pressed={day.isValue}
            onClick={() => {
              onChange(day.date);
              setOpen(false);
            }}
            className={`size-8 rounded-full disabled:opacity-30 ${
              day.isValue
                ? "bg-accent-bright font-bold text-on-accent"
                : day.isMax
                  ? "ring-1 ring-ink/60 hover:bg-ink/10"
                  : "hover:bg-ink/10"
            }`}
          >
            {day.day}
          </button>
        ))}
      </div>
    </Popover>
  );
}
