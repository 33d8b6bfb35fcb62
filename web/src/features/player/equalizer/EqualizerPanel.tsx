import { useId, useMemo, useRef, useState, type CSSProperties, type FormEvent, type ReactNode } from "react";
import { useStore } from "zustand";
import { Plus, Trash2 } from "lucide-react";
import { useQueryClient } from "@tanstack/react-query";
import { useFocusAfterRemoval, type NoteRemoval } from "../../../components/keep-focus";
import { Switch } from "../../../components/Switch";
import { savePreferences } from "../../../query/preferences";
import {
  BUILT_IN_PRESETS,
  MAX_NAME_LENGTH,
  MAX_PROFILES,
  MAX_USER_PRESETS,
  curveFrequencies,
  responseCurve,
  type AudioEffects,
  type LoudnessTarget,
  type SpatialMode,
} from "../effects";
import { preferencesInForce } from "../accountPreferences";
import { playerStore, usePlayerStore } from "../playerStore";
import { getSoundSettingsStore, type SoundSettingsStore } from "../soundSettings";
import {
  balanceText,
  bandFrequencyText,
  bandGainText,
  crossfadeText,
  curvePaths,
  decibelText,
  percentText,
  sliderResetValue,
  stereoWidthText,
} from "./format";

const CURVE_FREQUENCIES = curveFrequencies(96);

const SPATIAL_MODES: { mode: SpatialMode; label: string; hint: string }[] = [
  { mode: "off", label: "Off", hint: "The sound as mixed." },
  { mode: "crossfeed", label: "Crossfeed", hint: "For headphones: each ear hears a little of the other side, as with speakers." },
  { mode: "room", label: "Room", hint: "The reflections of a small, warm room." },
  { mode: "hall", label: "Hall", hint: "The long tail of a concert hall." },
];

const TARGETS: { target: LoudnessTarget; label: string }[] = [
  { target: "quiet", label: "Quiet" },
  { target: "normal", label: "Normal" },
  { target: "loud", label: "Loud" },
];

const SAVING_TEXT = { idle: "", saving: "Saving…", saved: "Saved to your account", failed: "Saved on this device only" } as const;

export interface EqualizerPanelProps {
  /** The tighter layout of the full-screen player's dialog. */
  compact?: boolean;
  /** The sound settings store (the page's by default). */
  store?: SoundSettingsStore;
}

/** The equaliser, effects and playback-transition settings. Every change is heard at once. */
export function EqualizerPanel({ compact = false, store = getSoundSettingsStore() }: EqualizerPanelProps) {
  const effects = useStore(store, (s) => s.effects);
  const customPresets = useStore(store, (s) => s.customPresets);
  const profiles = useStore(store, (s) => s.profiles);
  const saving = useStore(store, (s) => s.saving);
  const actions = store.getState();
  const normalization = usePlayerStore((s) => s.volumeNormalization);
  const crossfadeSeconds = usePlayerStore((s) => Math.round(s.crossfadeDurationMs / 1000));
  const hydratePreferences = usePlayerStore((s) => s.hydratePreferences);
  const client = useQueryClient();
  // A playback preference is heard at once and saved to the account through the
  // preferences change, so every screen that shows it follows; a refused save
  // puts the saved value back (and the player follows it), without a message.
  const savePreference = (patch: Parameters<typeof savePreferences>[0]) => {
    hydratePreferences(patch);
    void savePreferences(patch, client, () => preferencesInForce(playerStore.getState()));
  };
  const update = (partial: Partial<AudioEffects>) => store.getState().update(partial);
  const gap = compact ? "gap-5" : "gap-8";
  const presetsHeading = useRef<HTMLHeadingElement>(null);
  const profilesHeading = useRef<HTMLHeadingElement>(null);
  const notePresetGoes = useFocusAfterRemoval(presetsHeading, "button[data-delete]");
  const noteProfileGoes = useFocusAfterRemoval(profilesHeading, "button[data-delete]");

  return (
    <div className={`flex flex-col ${gap} text-sm`} data-testid="equalizer-panel">
      <section className="flex items-start justify-between gap-4">
        <div>
          <h3 className="text-lg font-bold">Equalizer</h3>
          <p className="text-fg-muted">
            Changes are heard right away, on the web and in the desktop apps, and follow you to your phone.
          </p>
        </div>
        <Switch label="Equalizer and effects" checked={effects.enabled} onChange={(enabled) => update({ enabled })} />
      </section>

      <Curve effects={effects} />

      <div role="group" aria-label="Equalizer bands" className="flex justify-between gap-1">
        {effects.bands.map((band, index) => (
          <div key={index} className="flex min-w-0 flex-1 flex-col items-center gap-1">
            <span className="text-xs tabular-nums text-fg-muted">{bandGainText(band.gainDb)}</span>
            <input
              type="range"
              min={-12}
              max={12}
              step={0.5}
              value={band.gainDb}
              aria-label={`${band.frequency} Hz band`}
              aria-valuetext={decibelText(band.gainDb)}
              aria-orientation="vertical"
              onChange={(event) => actions.setBand(index, { gainDb: Number(event.currentTarget.value) })}
              onDoubleClick={() => actions.setBand(index, { gainDb: 0 })}
              className="h-28 w-4 cursor-pointer accent-accent-bright [direction:rtl] [writing-mode:vertical-lr]"
            />
            <span className="text-xs tabular-nums" data-testid="band-frequency">
              {bandFrequencyText(band.frequency)}
            </span>
          </div>
        ))}
      </div>

      <section className="flex flex-col gap-2">
        <h4 ref={presetsHeading} tabIndex={-1} className="font-bold">
          Presets
        </h4>
        <div className="flex flex-wrap gap-2">
          {BUILT_IN_PRESETS.map((preset) => (
            <Chip
              key={preset.id}
              pressed={effects.enabled && effects.presetId === preset.id}
              onClick={() => actions.applyPreset(preset.id)}
            >
              {preset.name}
            </Chip>
          ))}
          {customPresets.map((preset) => (
            <span key={preset.id} data-row="" className="flex items-center">
              <Chip
                pressed={effects.enabled && effects.presetId === preset.id}
                onClick={() => actions.applyPreset(preset.id)}
              >
                {preset.name}
              </Chip>
              <DeleteButton label={`Delete preset ${preset.name}`} note={notePresetGoes} onClick={() => actions.deletePreset(preset.id)} />
            </span>
          ))}
        </div>
        <NameForm
          placeholder="Name this sound to save it"
          label="New preset name"
          full={customPresets.length >= MAX_USER_PRESETS}
          onSave={(name) => actions.savePreset(name) !== null}
        />
      </section>

      <section className="grid gap-4 sm:grid-cols-2">
        <LabelledSlider
          label="Bass"
          min={-12}
          max={12}
          step={0.5}
          value={effects.bassDb}
          valueText={decibelText(effects.bassDb)}
          onChange={(bassDb) => update({ bassDb, enabled: true })}
        />
        <LabelledSlider
          label="Treble"
          min={-12}
          max={12}
          step={0.5}
          value={effects.trebleDb}
          valueText={decibelText(effects.trebleDb)}
          onChange={(trebleDb) => update({ trebleDb, enabled: true })}
        />
        <LabelledSlider
          label="Preamp"
          min={-12}
          max={6}
          step={0.5}
          value={effects.preampDb}
          valueText={decibelText(effects.preampDb)}
          hint="Lower it when boosting, to keep headroom."
          onChange={(preampDb) => update({ preampDb, enabled: true })}
        />
        <LabelledSlider
          label="Balance"
          min={-1}
          max={1}
          step={0.05}
          value={effects.balance}
          valueText={balanceText(effects.balance)}
          onChange={(balance) => update({ balance, enabled: true })}
        />
        <LabelledSlider
          label="Stereo width"
          min={0}
          max={2}
          step={0.05}
          value={effects.stereoWidth}
          valueText={stereoWidthText(effects.stereoWidth)}
          hint="0 is mono, the middle as recorded, the right end extra wide."
          onChange={(stereoWidth) => update({ stereoWidth, enabled: true })}
        />
      </section>

      <section className="flex items-start justify-between gap-4">
        <div>
          <h4 className="font-bold">Loudness leveler</h4>
          <p className="text-fg-muted">
            Evens out loud and quiet parts, for noisy places or late at night.
          </p>
        </div>
        <Switch
          label="Loudness leveler"
          checked={effects.loudnessLeveler}
          onChange={(loudnessLeveler) => update({ loudnessLeveler, enabled: true })}
        />
      </section>

      <section className="flex flex-col gap-2">
        <h4 className="font-bold">Spatial sound</h4>
        <RadioGroup
          label="Spatial sound"
          options={SPATIAL_MODES.map(({ mode, label }) => ({ value: mode, label }))}
          value={effects.spatial}
          onChange={(spatial) => update({ spatial, enabled: true })}
        />
        <p className="text-fg-muted">
          {SPATIAL_MODES.find((entry) => entry.mode === effects.spatial)?.hint}
        </p>
        {effects.spatial !== "off" && (
          <LabelledSlider
            label="Amount"
            min={0}
            max={1}
            step={0.05}
            value={effects.spatialMix}
            valueText={percentText(effects.spatialMix)}
            onChange={(spatialMix) => update({ spatialMix, enabled: true })}
          />
        )}
      </section>

      <section className="flex flex-col gap-4">
        <h4 className="font-bold">Loudness and transitions</h4>
        <div className="flex items-start justify-between gap-4">
          <div>
            <p className="font-medium">Volume normalization</p>
            <p className="text-fg-muted">Brings songs to a similar loudness. Also in Playback settings.</p>
          </div>
          <Switch
            label="Volume normalization"
            checked={normalization}
            onChange={(volumeNormalization) => savePreference({ volumeNormalization })}
          />
        </div>
        {normalization && (
          <div className="flex flex-col gap-2">
            <p className="font-medium">Target level</p>
            <RadioGroup
              label="Normalization target"
              options={TARGETS.map(({ target, label }) => ({ value: target, label }))}
              value={effects.loudnessTarget}
              onChange={(loudnessTarget) => update({ loudnessTarget })}
            />
            <p className="text-fg-muted">Quiet keeps more of the dynamics; loud suits noisy places.</p>
          </div>
        )}
        <LabelledSlider
          label="Crossfade"
          min={0}
          max={12}
          step={1}
          value={crossfadeSeconds}
          valueText={crossfadeText(crossfadeSeconds)}
          hint="Blends the end of one song into the start of the next."
          onChange={(crossfadeSeconds) => savePreference({ crossfadeSeconds })}
        />
      </section>

      <section className="flex flex-col gap-2">
        <h4 ref={profilesHeading} tabIndex={-1} className="font-bold">
          Sound profiles
        </h4>
        <p className="text-fg-muted">
          A profile keeps the whole sound (curve, spatial, balance, width, leveler) for one setup, like headphones or the car.
        </p>
        {profiles.length > 0 && (
          <div className="flex flex-wrap gap-2">
            {profiles.map((profile) => (
              <span key={profile.id} data-row="" className="flex items-center">
                <Chip pressed={false} onClick={() => actions.applyProfile(profile.id)}>
                  {profile.name}
                </Chip>
                <DeleteButton label={`Delete profile ${profile.name}`} note={noteProfileGoes} onClick={() => actions.deleteProfile(profile.id)} />
              </span>
            ))}
          </div>
        )}
        <NameForm
          placeholder="Save the whole sound as a profile"
          label="New profile name"
          full={profiles.length >= MAX_PROFILES}
          onSave={(name) => actions.saveProfile(name) !== null}
        />
      </section>

      <details className="rounded-lg bg-ink/5 p-3">
        <summary className="cursor-pointer font-bold">Advanced: band frequencies and widths</summary>
        <div className="mt-3 grid gap-3 sm:grid-cols-2">
          {effects.bands.map((band, index) => (
            <div key={index} role="group" aria-label={`Band ${index + 1}`} className="flex items-center gap-2">
              <span className="w-14 shrink-0 text-fg-muted">Band {index + 1}</span>
              <NumberField
                label="Hz"
                min={20}
                max={20000}
                step={1}
                value={band.frequency}
                onCommit={(frequency) => actions.setBand(index, { frequency })}
              />
              <NumberField
                label="Width (Q)"
                min={0.3}
                max={8}
                step={0.1}
                value={band.q}
                onCommit={(q) => actions.setBand(index, { q })}
              />
            </div>
          ))}
        </div>
      </details>

      <footer className="flex flex-wrap items-center gap-3">
        <button type="button" className={SECONDARY_BUTTON} onClick={() => actions.resetCurve()}>
          Flat curve
        </button>
        <button type="button" className={SECONDARY_BUTTON} onClick={() => actions.resetAll()}>
          Reset all
        </button>
        <p aria-live="polite" role="status" className="text-fg-muted">
          {SAVING_TEXT[saving]}
        </p>
      </footer>
    </div>
  );
}

const SECONDARY_BUTTON =
  "rounded-full border border-ink/20 px-4 py-1.5 font-semibold hover:border-ink/60 disabled:opacity-40";

function Curve({ effects }: { effects: AudioEffects }) {
  const { line, area } = useMemo(() => curvePaths(responseCurve(effects, CURVE_FREQUENCIES)), [effects]);
  const colour = effects.enabled ? "rgb(var(--qvn-accent-bright))" : "rgb(160 160 160)";
  return (
    <svg
      role="img"
      aria-label="Equalizer curve"
      viewBox="0 0 100 100"
      preserveAspectRatio="none"
      className="h-28 w-full rounded-lg bg-ink/5"
      opacity={effects.enabled ? 1 : 0.35}
    >
      <line x1="0" y1="50" x2="100" y2="50" stroke="rgb(255 255 255 / 0.2)" strokeWidth="0.5" vectorEffect="non-scaling-stroke" />
      <path d={area} fill={colour} fillOpacity="0.2" />
      <path d={line} fill="none" stroke={colour} strokeWidth="2" vectorEffect="non-scaling-stroke" />
    </svg>
  );
}

function Chip({ pressed, onClick, children }: { pressed: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onClick}
      className={`rounded-full px-3 py-1 text-sm font-medium ${
        pressed ? "bg-accent-bright text-on-accent" : "bg-ink/10 hover:bg-ink/20"
      }`}
    >
      {children}
    </button>
  );
}

/** Deletes a saved preset or profile; the focus it held goes to the next one's, else the section's heading. */
function DeleteButton({ label, note, onClick }: { label: string; note: NoteRemoval; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      data-delete=""
      onClick={(event) => {
        note(event);
        onClick();
      }}
      className="ml-0.5 rounded-full p-1 text-fg-muted hover:text-fg"
    >
      <Trash2 aria-hidden className="size-3.5" />
    </button>
  );
}

function NameForm({
  placeholder,
  label,
  full,
  onSave,
}: {
  placeholder: string;
  label: string;
  full: boolean;
  onSave: (name: string) => boolean;
}) {
  const [name, setName] = useState("");
  const trimmed = name.trim();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || full) return;
    if (onSave(trimmed)) setName("");
  };
  return (
    <form onSubmit={submit} aria-label={label} className="flex gap-2">
      <input
        value={name}
        onChange={(event) => setName(event.currentTarget.value)}
        placeholder={placeholder}
        aria-label={label}
        maxLength={MAX_NAME_LENGTH}
        className="min-w-0 flex-1 rounded-md bg-ink/10 px-3 py-1.5 placeholder:text-fg-muted"
      />
      <button type="submit" disabled={trimmed === "" || full} className={`${SECONDARY_BUTTON} flex items-center`}>
        <Plus aria-hidden className="size-4" /> Save
      </button>
    </form>
  );
}

function LabelledSlider({
  label,
  min,
  max,
  step,
  value,
  valueText,
  hint,
  onChange,
}: {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  valueText: string;
  hint?: string;
  onChange: (value: number) => void;
}) {
  const id = useId();
  const fill = max > min ? Math.min(100, Math.max(0, ((value - min) / (max - min)) * 100)) : 0;
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center justify-between">
        <label htmlFor={id} className="font-medium">
          {label}
        </label>
        <span className="tabular-nums text-fg-muted">{valueText}</span>
      </div>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-valuetext={valueText}
        onChange={(event) => onChange(Number(event.currentTarget.value))}
        onDoubleClick={() => onChange(sliderResetValue(min, max))}
        className="qvn-slider w-full"
        style={{ "--qvn-slider-fill": `${fill}%` } as CSSProperties}
      />
      {hint && <p className="text-xs text-fg-muted">{hint}</p>}
    </div>
  );
}

function RadioGroup<T extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: { value: T; label: string }[];
  value: T;
  onChange: (value: T) => void;
}) {
  const name = useId();
  return (
    <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-2">
      {options.map((option) => (
        <label
          key={option.value}
          className={`cursor-pointer rounded-full px-3 py-1 font-medium has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-ink/60 ${
            value === option.value ? "bg-accent-bright text-on-accent" : "bg-ink/10 hover:bg-ink/20"
          }`}
        >
          <input
            type="radio"
            name={name}
            value={option.value}
            checked={value === option.value}
            onChange={() => onChange(option.value)}
            className="sr-only"
          />
          {option.label}
        </label>
      ))}
    </div>
  );
}

/** A number field that commits on Enter or when it loses the focus, so typing "2000" never passes through 20. */
function NumberField({
  label,
  min,
  max,
  step,
  value,
  onCommit,
}: {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onCommit: (value: number) => void;
}) {
  const [text, setText] = useState<string | null>(null);
  const commit = () => {
    if (text === null) return;
    const parsed = Number(text);
    setText(null);
    if (text.trim() !== "" && Number.isFinite(parsed)) onCommit(parsed);
  };
  return (
    <label className="flex items-center gap-1">
      <span className="text-xs text-fg-muted">{label}</span>
      <input
        type="number"
        min={min}
        max={max}
        step={step}
        value={text ?? String(value)}
        onChange={(event) => setText(event.currentTarget.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            commit();
          }
        }}
        className="w-20 rounded bg-ink/10 px-2 py-1 tabular-nums"
      />
    </label>
  );
}
