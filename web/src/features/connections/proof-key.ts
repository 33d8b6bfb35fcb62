// The proof key of an account connection: a random verifier kept by the page
// and its challenge, which the service sees first and checks at completion.

export const VERIFIER_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
export const VERIFIER_LENGTH = 64;
const BATCH = 64;
// The largest multiple of the alphabet's size that fits in a byte: bytes at or
// above it are dropped so that every character is equally likely.
const UNBIASED_LIMIT = 3 * VERIFIER_ALPHABET.length;

export type RandomSource = (bytes: Uint8Array<ArrayBuffer>) => void;

const cryptoRandom: RandomSource = (bytes) => {
  crypto.getRandomValues(bytes);
};

/** 64 characters of the verifier alphabet, drawn without bias from `random`. */
export function createCodeVerifier(random: RandomSource = cryptoRandom): string {
  let verifier = "";
  const batch = new Uint8Array(BATCH);
  while (verifier.length < VERIFIER_LENGTH) {
    random(batch);
    for (const byte of batch) {
      if (byte >= UNBIASED_LIMIT) continue;
      verifier += VERIFIER_ALPHABET[byte % VERIFIER_ALPHABET.length];
      if (verifier.length === VERIFIER_LENGTH) break;
    }
  }
  return verifier;
}

/** SHA-256 of the verifier's UTF-8 bytes, in base64url without padding. */
export async function codeChallengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  let binary = "";
  for (const byte of new Uint8Array(digest)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}
