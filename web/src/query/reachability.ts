import { useEffect, useSyncExternalStore } from "react";
import { connectivityMonitor, type ConnectivityMonitor } from "../api/images";

/**
 * Whether the service can be reached, as the page's connectivity monitor sees it; follows its changes.
 * With `probe`, asks the monitor once at mount, so a service that does not answer is noticed without a
 * failed request first.
 */
export function useServiceReachable(
  { probe = false }: { probe?: boolean } = {},
  monitor: ConnectivityMonitor = connectivityMonitor(),
): boolean {
  const online = useSyncExternalStore(
    (listener) => {
      const unsubscribe = monitor.subscribe(listener);
      return () => void unsubscribe();
    },
    () => monitor.isOnline(),
  );
  useEffect(() => {
    if (probe) void monitor.check();
  }, [probe, monitor]);
  return online;
}
