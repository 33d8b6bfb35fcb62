// Small formatting and clipboard helpers shared by the screens.

/** m:ss, or h:mm:ss from one hour on; anything but a finite non-negative number reads "0:00". */
export function formatTime(ms: number): string {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return "0:00";
  const total = Math.floor(ms / 1000);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = String(total % 60).padStart(2, "0");
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, "0")}:${seconds}` : `${minutes}:${seconds}`;
}

/** "m:ss", from one hour on "h:mm:ss"; "0:00" for a value that is not a finite number ≥ 0. */
export const formatDuration: (ms: number) => string = formatTime;

/** "<n> min ago", then rounded hours "<n> h ago" under a day, then rounded days "<n> d ago", for whole minutes. */
export function minutesAgoText(minutes: number): string {
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  return `${Math.round(minutes / 1440)} d ago`;
}

/** "n song" / "n songs". */
export function songCount(count: number): string {
  return `${count} ${count === 1 ? "song" : "songs"}`;
}

/** How a write to the browser clipboard went: no clipboard (or no secure page), refused, or done. */
export type ClipboardWrite = "absent" | "failed" | "copied";

/** Writes text to the browser clipboard when the page may use it. */
export async function writeClipboard(text: string): Promise<ClipboardWrite> {
  if (typeof navigator === "undefined" || !navigator.clipboard || !window.isSecureContext) return "absent";
  try {
    await navigator.clipboard.writeText(text);
    return "copied";
  } catch {
    return "failed";
  }
}

/**
 * Copies text through a hidden read-only text area placed off-screen and the
 * document's copy command; the user's text selection is put back afterwards.
 * Answers whether the copy succeeded.
 */
export function copyThroughSelection(text: string): boolean {
  const selection = document.getSelection();
  const ranges = selection ? Array.from({ length: selection.rangeCount }, (_, i) => selection.getRangeAt(i)) : [];
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.setAttribute("aria-hidden", "true");
  area.style.position = "fixed";
  area.style.top = "0";
  area.style.left = "-9999px";
  area.style.opacity = "0";
  document.body.append(area);
  try {
    area.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
    focused?.focus();
    if (selection) {
      selection.removeAllRanges();
      for (const range of ranges) selection.addRange(range);
    }
  }
}

/**
 * Copies text: the browser clipboard first; when that is missing or refuses,
 * the hidden text area. Answers whether the copy succeeded.
 */
export async function copyToClipboard(text: string): Promise<boolean> {
  if ((await writeClipboard(text)) === "copied") return true;
  return copyThroughSelection(text);
}
