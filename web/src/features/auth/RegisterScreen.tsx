import { useSearchParams } from "react-router";
import { IDLE_FORM, registerAction } from "./actions";
import {
  AuthCard,
  AuthSubmitButton,
  AuthTextField,
  EmailField,
  FormMessage,
  PasswordField,
  PASSWORD_HINT,
} from "./AuthFields";
import { ProviderSection } from "./providers";
import { DEFAULT_NEXT_PATH, safeNextPath } from "./safe-next-path";
import { useSubmission } from "./use-submission";

const register = (data: FormData) => registerAction(data);

export function RegisterScreen() {
  const [params] = useSearchParams();
  const next = safeNextPath(params.get("next"));
  const { state, pending, formKey, formRef, onSubmit } = useSubmission(register, IDLE_FORM);
  const email = state.status === "error" ? state.values.email : "";
  return (
    <AuthCard
      title="Sign up for Quorvane"
      subtitle="Free to start. Cancel whenever you like."
      footerPrompt="Already have an account?"
      footerHref={next === DEFAULT_NEXT_PATH ? "/login" : `/login?next=${encodeURIComponent(next)}`}
      footerLabel="Log in"
    >
      <ProviderSection next={next} />
      <form key={formKey} ref={formRef} onSubmit={onSubmit} aria-label="Sign up with email">
        <fieldset disabled={pending} className="space-y-3">
          <input type="hidden" name="next" value={next} />
          <FormMessage message={state.status === "error" ? state.message : ""} />
          <AuthTextField
            name="displayName"
            label="What should we call you?"
            autoComplete="nickname"
            placeholder="Your name"
            maxLength={60}
          />
          <EmailField defaultValue={email} />
          <PasswordField name="password" label="Password" autoComplete="new-password" hint={PASSWORD_HINT} />
          <AuthSubmitButton label="Create account" pendingLabel="Creating account…" pending={pending} />
        </fieldset>
      </form>
    </AuthCard>
  );
}
