import { MailCheck } from "lucide-react";
import { AppLink } from "../../components/AppLink";
import { forgotPasswordAction, type ForgotState } from "./actions";
import { AuthCard, AuthSubmitButton, EmailField, FormMessage, LINK_BUTTON_CLASS } from "./AuthFields";
import { useSubmission } from "./use-submission";

const IDLE: ForgotState = { status: "idle" };
const sendLink = (data: FormData) => forgotPasswordAction(data);

export function ForgotPasswordScreen() {
  const { state, pending, formKey, formRef, outcomeRef, onSubmit } = useSubmission(sendLink, IDLE);
  return (
    <AuthCard
      title="Reset your password"
      subtitle="We will email you a link to choose a new one."
      footerPrompt="Remembered it?"
      footerHref="/login"
      footerLabel="Back to log in"
    >
      {state.status === "sent" ? (
        <div className="flex flex-col items-center text-center" role="status">
          <MailCheck aria-hidden className="mb-4 size-12 text-[rgb(30_215_96)]" />
          <h2 ref={outcomeRef} tabIndex={-1} className="text-xl font-bold text-fg">
            Check your inbox
          </h2>
          <p className="mt-2 text-sm leading-relaxed text-[rgb(179_179_179)]">
            {`We sent a reset link to ${state.email}. The link works once and expires in 24 hours.`}
          </p>
          <AppLink href="/login" className={LINK_BUTTON_CLASS}>
            Back to log in
          </AppLink>
        </div>
      ) : (
        <form key={formKey} ref={formRef} onSubmit={onSubmit} aria-label="Send a reset link">
          <fieldset disabled={pending} className="space-y-3">
            <FormMessage message={state.status === "error" ? state.message : ""} />
            <EmailField defaultValue={state.status === "error" ? state.email : ""} invalid={state.status === "error"} />
            <AuthSubmitButton label="Send reset link" pendingLabel="Sending…" pending={pending} />
          </fieldset>
        </form>
      )}
    </AuthCard>
  );
}
