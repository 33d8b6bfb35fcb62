// The account screen's actions: each sends one change to the service as a
// query mutation that settles the answers it changes, and answers a plain
// outcome for the form ({success} or {error}). A call that throws still
// throws to the form, which tells its own "unexpected" text.

import type { QueryClient } from "@tanstack/react-query";
import type { HandleCheck } from "../../api/account-contracts";
import { MESSAGES } from "../../api/client";
import {
  checkHandleAvailability,
  updateAccountProfile,
  updateTaste,
  type UserPreferencesPatch,
} from "../../api/endpoints";
import { runChange, sendChange, THROWN_REASON, type ActionAnswer } from "../../query/change";
import { savePreferences } from "../../query/preferences";
import { accountTasteQuery, meQuery } from "../../query/queries";

export type ActionOutcome = { success: true } | { error: string };

/** Thrown to the form when the call itself threw. */
export class UnexpectedFailure extends Error {}

function outcomeOf(answer: ActionAnswer): ActionOutcome {
  if (answer.ok) return { success: true };
  if (answer.reason === THROWN_REASON) throw new UnexpectedFailure(answer.reason);
  return { error: answer.reason };
}

const ME_KEY = meQuery().queryKey;
/** Every profile page: the handle the change leaves may not be the one cached. */
const PROFILES_KEY = ["profile"] as const;

const profileChange = sendChange(
  (form: ProfileForm) =>
    updateAccountProfile({
      displayName: form.displayName.trim(),
      handle: form.handle.trim(),
      ...(form.bio !== undefined ? { bio: form.bio.trim() } : {}),
    }),
  () => [ME_KEY, PROFILES_KEY],
);

/** The taste shapes the account's taste answer and the recommendations of home and discover. */
const tasteChange = sendChange(
  (form: TasteForm) => updateTaste({ genres: [...form.genres], artists: form.artists.map(({ name }) => ({ name })) }),
  () => [accountTasteQuery().queryKey, ["home"], ["discover"]],
);

export interface ProfileForm {
  displayName: string;
  handle: string;
  /** Left out when the user did not touch the field, so a stored bio is kept. */
  bio?: string;
}

export async function updateProfileAction(form: ProfileForm): Promise<ActionOutcome> {
  return outcomeOf(await runChange(profileChange, form));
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
  return outcomeOf(await runChange(tasteChange, form));
}

export const PLAYBACK_SWITCHES = ["autoplay", "gaplessPlayback", "volumeNormalization", "autoResume", "rememberQueue"] as const;
export const PLAYBACK_NUMBERS = ["crossfadeSeconds", "defaultVolume"] as const;

export type PlaybackSwitch = (typeof PLAYBACK_SWITCHES)[number];
export type PlaybackNumber = (typeof PLAYBACK_NUMBERS)[number];
export type PlaybackValues = Record<PlaybackSwitch, boolean> & Record<PlaybackNumber, number>;

/** The form values of the given playback settings: "true"/"false" and base-10 integers. */
export function playbackForm(values: Partial<PlaybackValues>): Record<string, string> {
  const form: Record<string, string> = {};
  for (const key of PLAYBACK_SWITCHES) {
    const value = values[key];
    if (value !== undefined) form[key] = value ? "true" : "false";
  }
  for (const key of PLAYBACK_NUMBERS) {
    const value = values[key];
    if (value !== undefined) form[key] = String(Math.round(value));
  }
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

/**
 * Saves the playback values a form carries (only those: another screen's
 * values are left as they are; an account without preferences yet also gets
 * the values `inForce` gives).
 */
export async function updatePreferencesAction(
  form: Readonly<Record<string, unknown>>,
  client?: QueryClient,
  inForce?: () => UserPreferencesPatch,
): Promise<ActionOutcome> {
  const patch = preferencesFromForm(form);
  if (Object.keys(patch).length === 0) return { error: MESSAGES.invalidInput };
  return outcomeOf(await savePreferences(patch, client, inForce));
}
