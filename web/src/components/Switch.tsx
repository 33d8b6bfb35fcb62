import { busyButton } from "./keep-focus";

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  disabled?: boolean;
  /**
   * A change runs: the switch takes no press and reads as disabled, but keeps the focus (a disabled
   * button would drop the focus of the keyboard user who just pressed it).
   */
  busy?: boolean;
  id?: string;
}

/** An on/off switch (role "switch"), named by its label. */
export function Switch({ checked, onChange, label, disabled, busy = false, id }: SwitchProps) {
  return (
    <button
      id={id}
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      {...busyButton(busy, () => onChange(!checked))}
      className={`relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors disabled:opacity-40 aria-disabled:opacity-40 ${
        checked ? "bg-accent-bright" : "bg-border-muted"
      }`}
    >
      <span
        aria-hidden
        className={`inline-block size-5 rounded-full bg-white shadow transition-transform ${
          checked ? "translate-x-[22px]" : "translate-x-0.5"
        }`}
      />
    </button>
  );
}
