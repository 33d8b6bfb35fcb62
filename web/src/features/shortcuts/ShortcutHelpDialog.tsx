import { useEffect } from "react";
import { Modal } from "../../components/Modal";
import { HELP_GROUPS, HELP_ROWS } from "./help";
import { mountShortcutHelp, useShortcutHelp } from "./run";

/** The dialog listing every shortcut, shown while the help store is open. */
export function ShortcutHelpDialog() {
  const open = useShortcutHelp((s) => s.open);
  const setOpen = useShortcutHelp((s) => s.setOpen);
  useEffect(() => mountShortcutHelp(), []);
  return (
    <Modal isOpen={open} onClose={() => setOpen(false)} title="Keyboard shortcuts" className="max-w-xl">
      {/* The list scrolls: it takes the focus itself, so the keyboard scrolls it too. */}
      <div
        role="region"
        aria-label="Shortcuts"
        // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex -- a scrolling region is scrolled by keys only once it has the focus
        tabIndex={0}
        className="max-h-[min(70vh,40rem)] space-y-5 overflow-y-auto pr-1"
        data-testid="shortcut-help"
      >
        {HELP_GROUPS.map((group) => (
          <section key={group} aria-label={group}>
            <h3 className="mb-2 text-sm font-semibold text-fg-muted">
              {group}
            </h3>
            <ul className="divide-y divide-border-subtle/40">
              {HELP_ROWS.filter((row) => row.group === group).map((row) => (
                <li key={row.description} className="flex items-center justify-between gap-4 py-1.5 text-sm">
                  <span className="text-fg">{row.description}</span>
                  <kbd className="shrink-0 whitespace-pre rounded bg-highlight px-2 py-0.5 font-sans text-xs text-fg-dim">
                    {row.keys}
                  </kbd>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
    </Modal>
  );
}
