import { useEffect, useState } from "react";
import { Copy, Minus, Square, X } from "lucide-react";
import { appWindow } from "../../desktop/window";

const ignore = () => {};

const button =
  "flex h-full w-[46px] items-center justify-center text-fg transition-colors hover:bg-ink/10 focus-ring-inset";

/** Minimise, maximise or restore, and close; the middle button follows the window's state. */
export function WindowControls() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | null = null;
    const read = () => {
      appWindow
        .isMaximized()
        .then((value) => {
          if (active) setMaximized(value);
        })
        .catch(ignore);
    };
    read();
    appWindow
      .onResized(read)
      .then((stop) => {
        if (active) unlisten = stop;
        else stop();
      })
      .catch(ignore);
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  const label = maximized ? "Restore" : "Maximize";
  return (
    <div className="flex h-full shrink-0 items-stretch" data-testid="window-controls">
      <button type="button" aria-label="Minimize" title="Minimize" className={button} onClick={() => appWindow.minimize().catch(ignore)}>
        <Minus aria-hidden className="size-4" />
      </button>
      <button type="button" aria-label={label} title={label} className={button} onClick={() => appWindow.toggleMaximize().catch(ignore)}>
        {maximized ? <Copy aria-hidden className="size-3.5 -scale-x-100" /> : <Square aria-hidden className="size-3.5" />}
      </button>
      <button
        type="button"
        aria-label="Close"
        title="Close"
        className={`${button} hover:bg-[#e81123]`}
        onClick={() => appWindow.close().catch(ignore)}
      >
        <X aria-hidden className="size-4" />
      </button>
    </div>
  );
}
