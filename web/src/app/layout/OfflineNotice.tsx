import { WifiOff } from "lucide-react";
import { PLAYER_ERROR_MESSAGES } from "../../features/player";
import { useServiceReachable } from "../../query/reachability";

/** A line over the frame while the service cannot be reached; what shows comes from the cache. */
export function OfflineNotice() {
  const reachable = useServiceReachable();
  if (reachable) return null;
  return (
    <div
      role="status"
      className="pointer-events-none fixed inset-x-0 top-10 z-40 flex justify-center px-4"
    >
      <p className="flex items-center gap-2 rounded-full bg-elevated px-4 py-1.5 text-sm text-fg shadow-lg">
        <WifiOff aria-hidden className="size-4 shrink-0" />
        <span>{PLAYER_ERROR_MESSAGES.offline}</span>
      </p>
    </div>
  );
}
