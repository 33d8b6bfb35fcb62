import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import type { UserPreferences } from "../../api/account-contracts";
import { Slider } from "../../components/Slider";
import { Switch } from "../../components/Switch";
import { playerStore, preferencesInForce, type PlayerState } from "../player";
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
  return { ...preferencesInForce(player), defaultVolume: Math.round(player.volume * 100) };
}

const playerPreferences = () => preferencesInForce(playerStore.getState());

/**
 * The playback settings. A value shows the account's preferences in the query
 * cache and follows them when they change, except while the user edits it (a
 * switch until its save is answered, a slider until its save is sent and
 * answered). A save sends only the values the user changed (the first save of
 * an account without preferences also sends the others, as the player uses them).
 */
export function PlaybackSection({ preferences }: { preferences: UserPreferences | null }) {
  const client = useQueryClient();
  // What the user set that the cache does not hold yet, by key.
  const [edits, setEdits] = useState<Partial<PlaybackValues>>({});
  const values: PlaybackValues = { ...initialPlaybackValues(preferences, playerStore.getState()), ...edits };
  const [switchSaves, setSwitchSaves] = useState(0);
  // Slider values waiting for their save.
  const unsent = useRef<Partial<PlaybackValues>>({});
  const sliderTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  /** Ends the edit of the given values, unless the field was changed again since. */
  const settle = (patch: Partial<PlaybackValues>) =>
    setEdits((current) => {
      const next = { ...current };
      for (const key of Object.keys(patch) as (keyof PlaybackValues)[]) {
        if (next[key] === patch[key] && unsent.current[key] === undefined) delete next[key];
      }
      return next;
    });

  const save = (patch: Partial<PlaybackValues>) => updatePreferencesAction(playbackForm(patch), client, playerPreferences);

  // Leaving the section before a slider's save is due sends it at once.
  useEffect(() => () => {
    if (sliderTimer.current === null) return;
    clearTimeout(sliderTimer.current);
    sliderTimer.current = null;
    void save(unsent.current).catch(() => {});
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- once, as the section goes away

  const edit = (patch: Partial<PlaybackValues>) => {
    setEdits((current) => ({ ...current, ...patch }));
    playerStore.getState().hydratePreferences(patch);
  };

  const flip = async (key: PlaybackSwitch, next: boolean) => {
    const previous = values[key];
    edit({ [key]: next });
    setSwitchSaves((n) => n + 1);
    let failed: boolean;
    try {
      failed = !("success" in (await save({ [key]: next })));
    } catch {
      failed = true;
    }
    setSwitchSaves((n) => n - 1);
    settle({ [key]: next });
    // The cache puts its own value back; an account without preferences has only the player's.
    if (failed && preferences === null) playerStore.getState().hydratePreferences({ [key]: previous });
  };

  const slide = (key: PlaybackNumber, value: number) => {
    edit({ [key]: value });
    unsent.current = { ...unsent.current, [key]: value };
    if (sliderTimer.current !== null) clearTimeout(sliderTimer.current);
    sliderTimer.current = setTimeout(() => {
      sliderTimer.current = null;
      const patch = unsent.current;
      unsent.current = {};
      // A slider's save reports nothing; a refused one leaves the saved value to show.
      void save(patch)
        .catch(() => {})
        .finally(() => settle(patch));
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
