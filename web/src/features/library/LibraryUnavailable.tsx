import { CircleAlert, WifiOff } from "lucide-react";
import { LIBRARY_FAILED, LIBRARY_OFFLINE, type LibraryAvailability } from "./availability";

/**
 * What a column that lists the library shows in place of it while its read has failed: offline, that it
 * will load once the service answers (it is asked again by itself); any other failure, with "Try again".
 * Compact (a collapsed column), the icon alone carries the words.
 */
export function LibraryUnavailable({
  availability,
  onRetry,
  compact = false,
}: {
  availability: Exclude<LibraryAvailability, "ready" | "loading">;
  onRetry: () => void;
  compact?: boolean;
}) {
  const offline = availability === "offline";
  const text = offline ? LIBRARY_OFFLINE : LIBRARY_FAILED;
  const Icon = offline ? WifiOff : CircleAlert;
  if (compact) {
    return (
      <p role={offline ? "status" : "alert"} title={text} className="flex justify-center p-2 text-fg-muted">
        <Icon aria-hidden className="size-5" />
        <span className="sr-only">{text}</span>
      </p>
    );
  }
  return (
    <div role={offline ? "status" : "alert"} className="flex flex-col items-start gap-2 p-3 text-sm text-fg-muted">
      <p className="flex items-start gap-2">
        <Icon aria-hidden className="mt-0.5 size-4 shrink-0" />
        <span>{text}</span>
      </p>
      {!offline && (
        <button type="button" onClick={onRetry} className="font-bold text-fg hover:underline">
          Try again
        </button>
      )}
    </div>
  );
}
