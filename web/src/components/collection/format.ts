// Small formatting and clipboard helpers of the collection pages.

import { formatTime } from "../../features/player/viewRules";

/** "m:ss", from one hour on "h:mm:ss"; "0:00" for a value that is not a finite number ≥ 0. */
export const formatDuration: (ms: number) => string = formatTime;

/** "n song" / "n songs". */
export function songCount(count: number): string {
  return `${count} ${count === 1 ? "song" : "songs"}`;
}

/**
 * Copies text: the browser clipboard first; when that throws, a hidden text
 * area and the document's copy command. Answers whether the copy succeeded.
 */
export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.top = "0";
    area.style.left = "0";
    area.style.opacity = "0";
    document.body.append(area);
    try {
      area.select();
      return document.execCommand("copy");
    } catch {
      return false;
    } finally {
      area.remove();
    }
  }
}
