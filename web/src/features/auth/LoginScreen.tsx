import { useSearchParams } from "react-router";
import { MESSAGES } from "../../api/client";
import { useServiceReachable } from "../../query/reachability";
import { AppLink } from "../../components/AppLink";
import { IDLE_FORM, signInAction } from "./actions";
import {
  AuthCard,
  AuthSubmitButton,
  EmailField,
  FormMessage,
  PasswordField,
} from "./AuthFields";
import { ProviderSection, useOAuthProviders } from "./providers";
import { DEFAULT_NEXT_PATH, safeNextPath } from "./safe-next-path";
import { useSubmission } from "./use-submission";

export { useOAuthProviders };

const signIn = (data: FormData) => signInAction(data);

export function LoginScreen() {
  const [params] = useSearchParams();
  const next = safeNextPath(params.get("next"));
  const { state, pending, formKey, formRef, onSubmit } = useSubmission(signIn, IDLE_FORM);
  const email = state.status === "error" ? state.values.email : "";
  // Said before a sign-in is tried, so a start without network does not look like a silent form.
  const reachable = useServiceReachable({ probe: true });
  const message = state.status === "error" ? state.message : reachable ? "" : MESSAGES.unreachable;
  return (
    <AuthCard
      title="Log in to Quorvane"
      subtitle="Listen, discover, connect, understand."
      footerPrompt="Don't have an account?"
      footerHref={next === DEFAULT_NEXT_PATH ? "/register" : `/register?next=${encodeURIComponent(next)}`}
      footerLabel="Sign up for Quorvane"
    >
      <ProviderSection next={next} />
      <form key={formKey} ref={formRef} onSubmit={onSubmit} aria-label="Log in with email">
        <fieldset disabled={pending} className="space-y-3">
          <input type="hidden" name="next" value={next} />
          <FormMessage message={message} />
          <EmailField defaultValue={email} focusOnOpen />
          <PasswordField name="password" label="Password" autoComplete="current-password" />
          <div className="text-right text-sm">
            <AppLink href="/forgot-password" className="text-[rgb(179_179_179)] underline-offset-4 hover:text-fg hover:underline">
              Forgot your password?
            </AppLink>
          </div>
          <AuthSubmitButton label="Log in" pendingLabel="Logging in…" pending={pending} />
        </fieldset>
      </form>
    </AuthCard>
  );
}
