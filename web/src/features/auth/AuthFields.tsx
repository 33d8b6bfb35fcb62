// The parts every sign-in form is made of: the card, text and password
// fields, and the submit button.

import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { Eye, EyeOff, LoaderCircle } from "lucide-react";
import { m, useReducedMotion } from "framer-motion";
import { twMerge } from "tailwind-merge";
import { AppLink } from "../../components/AppLink";

export { FormMessage } from "../../components/FormMessage";

const EASE = [0.16, 1, 0.3, 1] as const;

export const EMAIL_PLACEHOLDER = "you@example.com";
/** A link drawn as the card's main button. */
export const LINK_BUTTON_CLASS =
  "mt-6 inline-flex w-full items-center justify-center rounded-full bg-white px-5 py-3 text-[0.95rem] font-bold text-black transition hover:scale-[1.01]";
export const PASSWORD_HINT = "At least 12 characters, with an uppercase letter, a lowercase letter, and a number.";

export interface AuthCardProps {
  title: string;
  subtitle: string;
  footerPrompt: string;
  footerHref: string;
  footerLabel: string;
  children?: ReactNode;
}

/** The card of a sign-in screen: logo, title, subtitle, content and a footer link under a rule. */
export function AuthCard({ title, subtitle, footerPrompt, footerHref, footerLabel, children }: AuthCardProps) {
  const reduced = useReducedMotion() ?? false;
  const part = (index: number) =>
    reduced
      ? {}
      : {
          initial: { opacity: 0, y: 12 },
          animate: { opacity: 1, y: 0 },
          transition: { duration: 0.55, ease: EASE, delay: 0.08 + index * 0.07 },
        };
  return (
    <m.div
      {...(reduced
        ? {}
        : {
            initial: { opacity: 0, y: 24, scale: 0.985 },
            animate: { opacity: 1, y: 0, scale: 1 },
            transition: { duration: 0.55, ease: EASE },
          })}
      className="rounded-2xl border border-ink/10 bg-[rgb(18_18_18/0.78)] px-8 pb-6 pt-7 shadow-2xl backdrop-blur-md"
      data-testid="auth-card"
    >
      <m.header {...part(0)} className="mb-6 flex flex-col items-center text-center">
        <div className="mb-4 flex h-11 items-center gap-2.5" aria-label="Quorvane" role="img">
          <img src="/marketing/quorvane-icon.png" alt="" className="h-11 w-11" />
          <span aria-hidden="true" className="text-2xl font-bold tracking-tight text-fg">
            Quorvane
          </span>
        </div>
        <h1 className="text-[1.75rem] font-bold leading-tight tracking-tight text-fg">{title}</h1>
        <p className="mt-2 text-sm text-[rgb(179_179_179)]">{subtitle}</p>
      </m.header>
      <m.div {...part(1)}>{children}</m.div>
      <m.footer {...part(2)} className="mt-6 border-t border-ink/10 pt-5 text-center text-sm text-[rgb(179_179_179)]">
        {footerPrompt}{" "}
        <AppLink href={footerHref} className="font-semibold text-fg underline-offset-4 hover:underline">
          {footerLabel}
        </AppLink>
      </m.footer>
    </m.div>
  );
}

const FIELD_CLASS =
  "block w-full rounded-md border border-ink/15 bg-[rgb(31_31_31)] px-3.5 py-2 text-[0.95rem] text-fg placeholder:text-[rgb(124_124_124)] transition-colors focus:border-ink/60 disabled:opacity-60";
const INVALID_CLASS = "border-danger/80 focus:border-danger";

export interface AuthTextFieldProps {
  name: string;
  label: string;
  type?: string;
  autoComplete?: string;
  placeholder?: string;
  defaultValue?: string;
  required?: boolean;
  invalid?: boolean;
  maxLength?: number;
  /** The field takes the focus when the form opens (the screen's first field). */
  focusOnOpen?: boolean;
}

export function AuthTextField({
  name,
  label,
  type = "text",
  autoComplete,
  placeholder,
  defaultValue,
  required = true,
  invalid = false,
  maxLength,
  focusOnOpen = false,
}: AuthTextFieldProps) {
  const id = useId();
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (focusOnOpen) input.current?.focus();
  }, [focusOnOpen]);
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="block text-sm font-semibold text-fg">
        {label}
      </label>
      <input
        ref={input}
        id={id}
        name={name}
        type={type}
        autoComplete={autoComplete}
        placeholder={placeholder}
        defaultValue={defaultValue}
        required={required}
        maxLength={maxLength}
        aria-invalid={invalid || undefined}
        className={twMerge(FIELD_CLASS, invalid && INVALID_CLASS)}
      />
    </div>
  );
}

/** The e-mail field of every form: at most 254 characters, kept after an error. */
export function EmailField({ defaultValue, invalid, focusOnOpen }: { defaultValue?: string; invalid?: boolean; focusOnOpen?: boolean }) {
  return (
    <AuthTextField
      name="email"
      label="Email"
      type="email"
      autoComplete="email"
      placeholder={EMAIL_PLACEHOLDER}
      maxLength={254}
      defaultValue={defaultValue}
      invalid={invalid}
      focusOnOpen={focusOnOpen}
    />
  );
}

export interface PasswordFieldProps {
  name: string;
  label: string;
  autoComplete?: string;
  hint?: string;
  invalid?: boolean;
}

/** A required password field with a button that shows or hides what was typed. */
export function PasswordField({ name, label, autoComplete, hint, invalid = false }: PasswordFieldProps) {
  const id = useId();
  const hintId = useId();
  const [shown, setShown] = useState(false);
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="block text-sm font-semibold text-fg">
        {label}
      </label>
      <div className="relative">
        <input
          id={id}
          name={name}
          type={shown ? "text" : "password"}
          autoComplete={autoComplete}
          required
          aria-invalid={invalid || undefined}
          aria-describedby={hint ? hintId : undefined}
          className={twMerge(FIELD_CLASS, "pr-11", invalid && INVALID_CLASS)}
        />
        <button
          type="button"
          onClick={() => setShown((v) => !v)}
          aria-label={shown ? "Hide password" : "Show password"}
          title={shown ? "Hide password" : "Show password"}
          className="absolute inset-y-0 right-0 grid w-11 place-items-center rounded-r-md text-[rgb(179_179_179)] hover:text-fg disabled:opacity-60"
        >
          {shown ? <EyeOff aria-hidden className="size-4" /> : <Eye aria-hidden className="size-4" />}
        </button>
      </div>
      {hint ? (
        <p id={hintId} className="text-xs leading-relaxed text-[rgb(179_179_179)]">
          {hint}
        </p>
      ) : null}
    </div>
  );
}

export interface AuthSubmitButtonProps {
  label: string;
  pendingLabel: string;
  pending: boolean;
}

/** The form's submit button: its label, or a spinner and the pending label while submitting. */
export function AuthSubmitButton({ label, pendingLabel, pending }: AuthSubmitButtonProps) {
  return (
    <button
      type="submit"
      disabled={pending}
      aria-busy={pending || undefined}
      className="flex w-full items-center justify-center gap-2 rounded-full bg-[rgb(30_215_96)] px-5 py-2.5 text-[0.95rem] font-bold text-black transition hover:scale-[1.01] hover:bg-[rgb(60_225_120)] disabled:scale-100 disabled:opacity-70"
    >
      {pending ? (
        <>
          <LoaderCircle aria-hidden className="size-4 animate-spin" />
          {pendingLabel}
        </>
      ) : (
        label
      )}
    </button>
  );
}

/** The "or" line between the provider buttons and the e-mail form. */
export function OrDivider() {
  return (
    <div className="my-4 flex items-center gap-3 text-sm text-[rgb(179_179_179)]" role="separator">
      <span className="h-px flex-1 bg-ink/10" />
      or
      <span className="h-px flex-1 bg-ink/10" />
    </div>
  );
}
