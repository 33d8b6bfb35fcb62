// The account's personalization record: the stored appearance and sound
// settings, read together and saved one at a time.

import { fetchPersonalization, savePersonalization } from "./endpoints";

export type SaveRefusal = "rate_limited" | "unauthenticated" | "invalid";

/** Saves the appearance envelope on the account. */
export async function saveAppearanceAction(
  envelope: unknown,
): Promise<{ ok: true; updatedAt: number } | { ok: false; reason: SaveRefusal }> {
  const result = await savePersonalization({ appearance: envelope });
  if (result.ok) return { ok: true, updatedAt: result.value.updatedAt };
  const code = result.failure.code;
  return { ok: false, reason: code === "rate_limited" || code === "unauthenticated" ? code : "invalid" };
}

/** Both stored copies (null when absent), or null when the record cannot be read. */
export async function loadPersonalizationAction(): Promise<{ audioEffects: unknown; appearance: unknown } | null> {
  const result = await fetchPersonalization();
  if (!result.ok) return null;
  return { audioEffects: result.value.audioEffects ?? null, appearance: result.value.appearance ?? null };
}
