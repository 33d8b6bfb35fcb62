// The account screen's actions: each sends one change to the service and
// answers a plain outcome for the form ({success} or {error}); a successful
// change marks every query on screen stale.

import type { HandleCheck } from "../../api/account-contracts";
import { MESSAGES } from "../../api/client";
import {
  checkHandleAvailability,
  updateAccountProfile,
  updateTaste,
  updateUserPreferences,
  type UserPreferencesPatch,
} from "../../api/endpoints";
import { invalidateActiveQueries } from "../../query/queries";

export type ActionOutcome = { success: true } | { error: string };

export interface ProfileForm {
  displayName: string;
  handle: string;
  /** Left out when the user did not touch the field, so a stored bio is kept. */
  bio?: string;
}

export async function updateProfileAction(form: ProfileForm): Promise<ActionOutcome> {
  const result = await updateAccountProfile({
    displayName: form.displayName.trim(),
    handle: form.handle.trim(),
    ...(form.bio !== undefined ? { bio: form.bio.trim() } : {}),
  });
  if (!result.ok) return { error: result.failure.message };
  void invalidateActiveQueries();
  return { success: true };
}

export interface HandleCheckOutcome {
  /** The service's answer, or "error" when the check could not be made. */
  status: HandleCheck["status"] | "error";
  handle: string | null;
  message: string | null;
}

export async function checkHandleAction(handle: string, signal?: AbortSignal): Promise<HandleCheckOutcome> {
  const result = await checkHandleAvailability(handle, { signal });
  if (!result.ok) return { status: "error", handle: null, message: result.failure.message };
  return { status: result.value.status, handle: result.value.handle, message: result.value.message };
}

export interface TasteForm {
  genres: readonly string[];
  artists: readonly { name: string }[];
}

export async function updateTasteAction(form: TasteForm): Promise<ActionOutcome> {
  const result = await updateTaste({ genres: [...form.genres], artists: form.artists.map(({ name }) => ({ name })) });
  if (!result.ok) return { error: result.failure.message };
  void invalidateActiveQueries();
  return { success: true };
}

export const PLAYBACK_SWITCHES = ["autoplay", "gaplessPlayback", "volumeNormalization", "autoResume", "rememberQueue"] as const;
export const PLAYBACK_NUMBERS = ["crossfadeSeconds", "defaultVolume"] as const;

export type PlaybackSwitch = (typeof PLAYBACK_SWITCHES)[number];
export type PlaybackNumber = (typeof PLAYBACK_NUMBERS)[number];
export type PlaybackValues = Record<PlaybackSwitch, boolean> & Record<PlaybackNumber, number>;

/** The form values of the playback settings: "true"/"false" and base-10 integers. */
export function playbackForm(values: PlaybackValues): Record<string, string> {
  const form: Record<string, string> = {};
  for (const key of PLAYBACK_SWITCHES) form[key] = values[key] ? "true" : "false";
  for (const key of PLAYBACK_NUMBERS) form[key] = String(Math.round(values[key]));
  return form;
}

/** The seven playback values a form carries; anything else, and any unreadable value, is left out. */
export function preferencesFromForm(form: Readonly<Record<string, unknown>>): UserPreferencesPatch {
  const patch: UserPreferencesPatch = {};
  for (const key of PLAYBACK_SWITCHES) {
    if (form[key] === "true") patch[key] = true;
    else if (form[key] === "false") patch[key] = false;
  }
  for (const key of PLAYBACK_NUMBERS) {
    const raw = form[key];
    if (typeof raw === "string" && /^-?\d+$/.test(raw)) patch[key] = Number.parseInt(raw, 10);
  }
  return patch;
}

export async function updatePreferencesAction(form: Readonly<Record<string, unknown>>): Promise<ActionOutcome> {
  const patch = preferencesFromForm(form);
  if (Object.keys(patch).length === 0) return { error: MESSAGES.invalidInput };
  const result = await updateUserPreferences(patch);
  if (!result.ok) return { error: result.failure.message };
  void invalidateActiveQueries();
  return { success: true };
}
