import { useId, type ReactNode } from "react";
import { Check } from "lucide-react";
import { twMerge } from "tailwind-merge";
import { RadioGroup, RadioItem } from "../../components/RadioGroup";
import { Slider } from "../../components/Slider";
import {
  ACCENT_PALETTE,
  GRADIENTS,
  accentHex,
  gradientCss,
  type AppearanceSettings,
  type BackgroundKind,
} from "./settings";
import { appearanceSettings, useAppearance } from "./store";
import type { SaveState } from "./synced-settings";

const STATUS_TEXT: Record<SaveState, string> = {
  idle: "",
  saving: "Saving…",
  saved: "Saved to your account",
  failed: "Saved on this device only",
};

interface ChoiceProps<T extends string> {
  label: string;
  options: readonly { value: T; label: string }[];
  value: T;
  onChange: (value: T) => void;
}

/** A row of mutually exclusive choices, moved through with the arrow keys. */
function Choice<T extends string>({ label, options, value, onChange }: ChoiceProps<T>) {
  return (
    <RadioGroup label={label} value={value} onChange={onChange} className="inline-flex flex-wrap gap-1 rounded-full bg-inset p-1">
      {options.map((option) => (
        <RadioItem
          key={option.value}
          value={option.value}
          className={twMerge(
            "rounded-full px-4 py-1.5 text-sm font-medium text-fg-muted transition-colors hover:text-fg",
            option.value === value && "bg-ink text-paper hover:text-paper",
          )}
        >
          {option.label}
        </RadioItem>
      ))}
    </RadioGroup>
  );
}

function Field({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="space-y-2">
      <h3 className="text-sm font-semibold text-fg">{title}</h3>
      {children}
    </div>
  );
}

function SliderRow(props: {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  shown: string;
  onChange: (value: number) => void;
}) {
  return (
    <div className="grid grid-cols-[10rem_1fr_5rem] items-center gap-3 text-sm">
      <span className="text-fg">{props.label}</span>
      <Slider
        label={props.label}
        value={props.value}
        min={props.min}
        max={props.max}
        step={props.step}
        valueText={props.shown}
        onChange={props.onChange}
      />
      <span className="text-right tabular-nums text-fg-muted">{props.shown}</span>
    </div>
  );
}

/** The glass slider's word for its value. */
export function glassLabel(value: number): string {
  if (value < 0.25) return "Frosted";
  if (value > 0.75) return "Clear";
  return "Balanced";
}

export interface AppearanceSectionProps {
  /** The picture buttons of the "Background" field, when the picture upload is offered. */
  pictureButtons?: ReactNode;
}

/** The "Appearance" section of the account settings; every control takes effect at once. */
export function AppearanceSection({ pictureButtons }: AppearanceSectionProps) {
  const value = useAppearance((s) => s.value);
  const saving = useAppearance((s) => s.saving);
  const headingId = useId();
  const update = (partial: Partial<AppearanceSettings>) => appearanceSettings.update(partial);
  const paletteEntry = ACCENT_PALETTE.find((a) => a.id === value.accent);

  const backgrounds: { value: BackgroundKind; label: string }[] = [
    { value: "artwork", label: "Playing artwork" },
    { value: "gradient", label: "Gradient" },
    { value: "solid", label: "Solid" },
  ];
  if (value.backgroundImageUrl) backgrounds.push({ value: "image", label: "My image" });
  const shownBackground = value.background === "image" && !value.backgroundImageUrl ? "artwork" : value.background;

  return (
    <section aria-labelledby={headingId} className="space-y-6" data-testid="appearance-section">
      <h2 id={headingId} className="text-2xl font-bold text-fg">
        Appearance
      </h2>

      <Field title="Theme">
        <Choice
          label="Theme"
          value={value.mode}
          onChange={(mode) => update({ mode })}
          options={[
            { value: "dark", label: "Dark" },
            { value: "light", label: "Light" },
            { value: "system", label: "System" },
          ]}
        />
      </Field>

      <Field title="Accent">
        <div className="flex flex-wrap items-center gap-3">
          <RadioGroup label="Accent colour" value={value.accent} onChange={(accent) => update({ accent })} className="flex flex-wrap gap-2">
            {ACCENT_PALETTE.map((entry) => {
              const checked = entry.id === value.accent;
              return (
                <RadioItem
                  key={entry.id}
                  value={entry.id}
                  label={entry.name}
                  title={entry.name}
                  className={twMerge(
                    "grid size-8 place-items-center rounded-full ring-offset-2 ring-offset-surface transition-transform hover:scale-110",
                    checked && "ring-2 ring-ink",
                  )}
                  style={{ background: entry.hex }}
                >
                  {checked ? <Check aria-hidden className="size-4 text-black" /> : null}
                </RadioItem>
              );
            })}
          </RadioGroup>
          <label className="flex items-center gap-2 text-sm text-fg-muted">
            Custom
            <input
              type="color"
              aria-label="Custom accent colour"
              value={paletteEntry ? paletteEntry.hex : accentHex(value.accent)}
              onChange={(event) => update({ accent: event.currentTarget.value })}
              className="h-8 w-10 cursor-pointer rounded border border-border-subtle bg-transparent"
            />
          </label>
        </div>
      </Field>

      <Field title="Background">
        <div className="space-y-3">
          <Choice label="Background" value={shownBackground} onChange={(background) => update({ background })} options={backgrounds} />
          {value.background === "gradient" ? (
            <RadioGroup
              label="Gradient"
              value={value.gradientId}
              onChange={(gradientId) => update({ gradientId })}
              className="grid grid-cols-4 gap-2 sm:grid-cols-7"
            >
              {GRADIENTS.map((gradient) => (
                <RadioItem
                  key={gradient.id}
                  value={gradient.id}
                  // The name is drawn on the gradient, dark in either theme.
                  data-on-media=""
                  className={twMerge(
                    "flex h-16 items-end rounded-md p-1.5 text-left text-xs font-medium text-fg ring-offset-2 ring-offset-surface",
                    gradient.id === value.gradientId && "ring-2 ring-ink",
                  )}
                  style={{ background: gradientCss(gradient) }}
                >
                  {gradient.name}
                </RadioItem>
              ))}
            </RadioGroup>
          ) : null}
          {pictureButtons}
        </div>
      </Field>

      <div className="space-y-3">
        {value.background === "artwork" || value.background === "image" ? (
          <SliderRow
            label="Background blur"
            value={value.backgroundBlur}
            min={0}
            max={80}
            step={1}
            shown={`${value.backgroundBlur}px`}
            onChange={(backgroundBlur) => update({ backgroundBlur })}
          />
        ) : null}
        {value.background !== "solid" ? (
          <SliderRow
            label="Background dimming"
            value={value.backgroundDim}
            min={0}
            max={0.9}
            step={0.05}
            shown={`${Math.round(value.backgroundDim * 100)}%`}
            onChange={(backgroundDim) => update({ backgroundDim })}
          />
        ) : null}
        <SliderRow
          label="Glass"
          value={value.glassIntensity}
          min={0}
          max={1}
          step={0.05}
          shown={glassLabel(value.glassIntensity)}
          onChange={(glassIntensity) => update({ glassIntensity })}
        />
      </div>

      <div className="flex flex-wrap gap-8">
        <Field title="Cards">
          <Choice
            label="Cards"
            value={value.cardStyle}
            onChange={(cardStyle) => update({ cardStyle })}
            options={[
              { value: "glass", label: "Glass" },
              { value: "solid", label: "Solid" },
              { value: "outline", label: "Outline" },
            ]}
          />
        </Field>
        <Field title="Player">
          <Choice
            label="Player"
            value={value.playerStyle}
            onChange={(playerStyle) => update({ playerStyle })}
            options={[
              { value: "floating", label: "Floating" },
              { value: "docked", label: "Docked" },
            ]}
          />
        </Field>
      </div>

      <div className="flex items-center gap-4">
        <button
          type="button"
          onClick={() => appearanceSettings.reset()}
          className="rounded-full border border-border-muted px-4 py-1.5 text-sm font-semibold text-fg hover:border-ink"
        >
          Reset appearance
        </button>
        <p role="status" aria-live="polite" className="text-sm text-fg-muted" data-testid="appearance-status">
          {STATUS_TEXT[saving]}
        </p>
      </div>
    </section>
  );
}
