import { useEffect, useState } from "react";
import { connectivityMonitor } from "./api/images";

/** Placeholder frame until the screens land. */
export function App() {
  const [online, setOnline] = useState<boolean | null>(null);

  useEffect(() => {
    const monitor = connectivityMonitor();
    let active = true;
    void monitor.check().then((value) => {
      if (active) setOnline(value);
    });
    const unsubscribe = monitor.subscribe((value) => setOnline(value));
    return () => {
      active = false;
      unsubscribe();
    };
  }, []);

  return (
    <div
      data-testid="app-frame"
      data-service-online={online === null ? "unknown" : String(online)}
      className="flex h-screen flex-col items-center justify-center gap-4 bg-base text-textBase"
    >
      <img src="/marketing/quorvane-icon.png" width={72} height={72} alt="" />
      <p className="text-sm opacity-70">Quorvane</p>
    </div>
  );
}
