import { WindowControls } from "./WindowControls";

/** The window's handle where there is no title bar: loading, sign-in and onboarding. */
export function DragStrip() {
  return (
    <div
      data-shell-drag-region
      data-testid="drag-strip"
      className="fixed inset-x-0 top-0 z-[200] flex h-9 justify-end"
    >
      <WindowControls />
    </div>
  );
}
