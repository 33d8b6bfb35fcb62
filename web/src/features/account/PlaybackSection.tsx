import { useEffect, useRef, useState } from "react";
import type { UserPreferences } from "../../api/account-contracts";
import { Slider } from "../../components/Slider";
import { Switch } from "../../components/Switch";
import { playerStore, type PlayerState } from "../player";
import { playbackForm, updatePreferencesAction, type PlaybackNumber, type PlaybackSwitch, type PlaybackValues } from "./actions";
import { Card, SectionFrame, Spinner } from "./ui";

/** Slider saves wait this long after the last movement. */
export const SLIDER_SAVE_DELAY_MS = 600;

type Row =
  | { kind: "switch"; key: PlaybackSwitch; label: string; hint: string }
  | { kind: "slider"; key: PlaybackNumber; label: string; hint?: string; max: number; unit: string };

export const PLAYBACK_ROWS: readonly Row[] = [
  { kind: "switch", key: "autoplay", label: "Autoplay", hint: "Automatically continue playing when the current queue finishes." },
  { kind: "slider", key: "crossfadeSeconds", label: "Crossfade", hint: "Overlap tracks to eliminate silence.", max: 12, unit: "s" },
  { kind: "switch", key: "gaplessPlayback", label: "Gapless Playback", hint: "Reduce silence between consecutive tracks." },
  { kind: "switch", key: "volumeNormalization", label: "Normalize Volume", hint: "Keep perceived loudness more consistent between tracks." },
  { kind: "slider", key: "defaultVolume", label: "Default Volume", max: 100, unit: "%" },
  { kind: "switch", key: "autoResume", label: "Auto-Resume", hint: "Resume your previous listening position when returning." },
  { kind: "switch", key: "rememberQueue", label: "Remember Queue", hint: "Restore your queue when you reopen Quorvane." },
];

/**
 * The values the section starts from: the account's preferences, or, for an
 * account that has none yet, what the player is using now.
 */
export function initialPlaybackValues(preferences: UserPreferences | null, player: PlayerState): PlaybackValues {
  if (preferences) {
    return {
      autoplay: preferences.autoplay,
      crossfadeSeconds: preferences.crossfadeSeconds,
      gaplessPlayback: preferences.gaplessPlayback,
      volumeNormalization: preferences.volumeNormalization,
      defaultVolume: preferences.defaultVolume,
      autoResume: preferences.autoResume,
      rememberQueue: preferences.rememberQueue,
    };
  }
  return {
    autoplay: player.autoplay,
    crossfadeSeconds: Math.round(player.crossfadeDurationMs / 1000),
    gaplessPlayback: player.gaplessPlayback,
    volumeNormalization: player.volumeNormalization,
    defaultVolume: Math.round(player.volume * 100),
    autoResume: player.autoResume,
    rememberQueue: player.rememberQueue,
  };
}

export function PlaybackSection({ preferences }: { preferences: UserPreferences | null }) {
  const [values, setValues] = useState<PlaybackValues>(() => initialPlaybackValues(preferences, playerStore.getState()));
  // The latest values, for saves that run after the render that scheduled them.
  const latest = useRef(values);
  const [switchSaves, setSwitchSaves] = useState(0);
  const sliderTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // Leaving the section before a slider's save is due sends it at once.
  useEffect(() => () => {
    if (sliderTimer.current === null) return;
    clearTimeout(sliderTimer.current);
    sliderTimer.current = null;
    void updatePreferencesAction(playbackForm(latest.current)).catch(() => {});
  }, []);

  const apply = (patch: Partial<PlaybackValues>) => {
    latest.current = { ...latest.current, ...patch };
    setValues(latest.current);
    playerStore.getState().hydratePreferences(patch);
  };

  const flip = async (key: PlaybackSwitch, next: boolean) => {
    const previous = latest.current[key];
    apply({ [key]: next });
    setSwitchSaves((n) => n + 1);
    let failed: boolean;
    try {
      failed = !("success" in (await updatePreferencesAction(playbackForm(latest.current))));
    } catch {
      failed = true;
    }
    setSwitchSaves((n) => n - 1);
    if (failed) apply({ [key]: previous });
  };

  const slide = (key: PlaybackNumber, value: number) => {
    apply({ [key]: value });
    if (sliderTimer.current !== null) clearTimeout(sliderTimer.current);
    sliderTimer.current = setTimeout(() => {
      sliderTimer.current = null;
      // A slider's save is best effort: a refusal leaves the value on screen.
      void updatePreferencesAction(playbackForm(latest.current)).catch(() => {});
    }, SLIDER_SAVE_DELAY_MS);
  };

  return (
    <SectionFrame
      title="Playback Settings"
      intro="Manage how audio is played and transitioned."
      aside={switchSaves > 0 ? <Spinner label="Saving" /> : undefined}
    >
      <Card className="flex flex-col divide-y divide-border-subtle/40 py-1">
        {PLAYBACK_ROWS.map((row) => (
          <div key={row.key} className="flex items-center justify-between gap-6 py-4">
            <div className="min-w-0">
              <p className="font-semibold">{row.label}</p>
              {row.hint && <p className="text-sm text-fg-muted">{row.hint}</p>}
            </div>
            {row.kind === "switch" ? (
              <Switch label={row.label} checked={values[row.key]} onChange={(next) => void flip(row.key, next)} />
            ) : (
              <div className="flex w-64 shrink-0 items-center gap-3">
                <Slider
                  label={row.label}
                  min={0}
                  max={row.max}
                  step={1}
                  value={values[row.key]}
                  valueText={`${values[row.key]}${row.unit}`}
                  onChange={(value) => slide(row.key, value)}
                />
                <span className="w-12 text-right text-sm tabular-nums text-fg-muted">
                  {values[row.key]}
                  {row.unit}
                </span>
              </div>
            )}
          </div>
        ))}
      </Card>
    </SectionFrame>
  );
}
