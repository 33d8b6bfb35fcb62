import { useCallback, useState, type ReactNode, type Ref } from "react";
import { useQuery } from "@tanstack/react-query";
import { useSearchParams } from "react-router";
import { CircleCheck, Link2Off, TimerOff } from "lucide-react";
import { AppLink } from "../../components/AppLink";
import { resetTokenQuery } from "../../query/queries";
import { resetPasswordAction, type ResetState } from "./actions";
import { AuthCard, AuthSubmitButton, FormMessage, LINK_BUTTON_CLASS, PASSWORD_HINT, PasswordField } from "./AuthFields";
import { useSubmission } from "./use-submission";

const IDLE: ResetState = { status: "idle" };

type DeadReason = "expired" | "used" | "invalid";

const DEAD_VIEWS: Record<DeadReason, { title: string; text: string }> = {
  expired: {
    title: "This link has expired",
    text: "Reset links stay valid for 24 hours. Request a fresh one and we will email it straight away.",
  },
  used: {
    title: "This link has already been used",
    text: "Each reset link works exactly once. Request a new one to choose a different password.",
  },
  invalid: {
    title: "This link is not valid",
    text: "It may have been copied incompletely. Request a new link and open it directly from the email.",
  },
};

interface OutcomeProps {
  mark: ReactNode;
  title: string;
  text: string;
  href: string;
  label: string;
  /** The heading, which takes the focus when the outcome replaces the form that had it. */
  headingRef?: Ref<HTMLHeadingElement>;
}

function Outcome({ mark, title, text, href, label, headingRef }: OutcomeProps) {
  return (
    <div className="flex flex-col items-center text-center" role="status">
      {mark}
      <h2 ref={headingRef} tabIndex={-1} className="text-xl font-bold text-fg">
        {title}
      </h2>
      <p className="mt-2 text-sm leading-relaxed text-[rgb(179_179_179)]">{text}</p>
      <AppLink href={href} className={LINK_BUTTON_CLASS}>
        {label}
      </AppLink>
    </div>
  );
}

function DeadLink({ reason, headingRef }: { reason: DeadReason; headingRef?: Ref<HTMLHeadingElement> }) {
  const view = DEAD_VIEWS[reason];
  const Mark = reason === "expired" ? TimerOff : Link2Off;
  return (
    <Outcome
      mark={<Mark aria-hidden className="mb-4 size-12 text-[rgb(179_179_179)]" />}
      title={view.title}
      text={view.text}
      href="/forgot-password"
      label="Request a new link"
      headingRef={headingRef}
    />
  );
}

function ResetForm({ token }: { token: string }) {
  const reset = useCallback((data: FormData) => resetPasswordAction(token, data), [token]);
  const { state, pending, formKey, formRef, outcomeRef, onSubmit } = useSubmission(reset, IDLE);
  if (state.status === "dead") return <DeadLink reason={state.reason} headingRef={outcomeRef} />;
  if (state.status === "done") {
    return (
      <Outcome
        mark={<CircleCheck aria-hidden className="mb-4 size-12 text-[rgb(30_215_96)]" />}
        title="Password updated"
        text="You have been signed out everywhere else. Log in with your new password to pick up where you left off."
        href="/login"
        label="Log in"
        headingRef={outcomeRef}
      />
    );
  }
  return (
    <form key={formKey} ref={formRef} onSubmit={onSubmit} aria-label="Choose a new password">
      <fieldset disabled={pending} className="space-y-3">
        <FormMessage message={state.status === "error" ? state.message : ""} />
        <PasswordField name="password" label="New password" autoComplete="new-password" hint={PASSWORD_HINT} />
        <PasswordField name="confirmPassword" label="Confirm new password" autoComplete="new-password" />
        <AuthSubmitButton label="Reset password" pendingLabel="Resetting…" pending={pending} />
      </fieldset>
    </form>
  );
}

function TokenBody({ token }: { token: string }) {
  const { data: status, isPending } = useQuery(resetTokenQuery(token));
  // Once the form is shown it stays: its own submission tells what became of the link. A later read
  // of the status (the reset itself uses the link up) must not take away the form or its outcome.
  const [formShown, setFormShown] = useState(false);
  if (status === "valid" && !formShown) setFormShown(true);
  if (formShown || status === "valid") return <ResetForm token={token} />;
  if (isPending) return null;
  return <DeadLink reason={status ?? "invalid"} />;
}

export function ResetPasswordScreen() {
  const [params] = useSearchParams();
  const token = params.get("token") ?? "";
  const footer = { footerPrompt: "Know your password?", footerHref: "/login", footerLabel: "Back to log in" };
  if (token === "") {
    return (
      <AuthCard title="Choose a new password" subtitle="Open the link from your email to continue." {...footer}>
        <p className="text-center text-sm text-[rgb(179_179_179)]">That reset link is missing its token.</p>
      </AuthCard>
    );
  }
  return (
    <AuthCard title="Choose a new password" subtitle="Pick something you have not used on Quorvane before." {...footer}>
      <TokenBody key={token} token={token} />
    </AuthCard>
  );
}
