import { useEffect } from "react";
import { useQuery } from "@tanstack/react-query";
import { LoaderCircle } from "lucide-react";
import { useUIStore } from "../../components/ui-store";
import { OrDivider } from "./AuthFields";
import { oauthProvidersQuery, UNREAD_OAUTH_PROVIDERS } from "../../query/queries";
import { useServiceReachable } from "../../query/reachability";
import { providerSignInAction, type Provider } from "./actions";
import { useSubmission } from "./use-submission";

/**
 * The service's sign-in providers, in its order; empty while loading or when they cannot be loaded. A
 * read that failed is made again once the service can be reached.
 */
export function useOAuthProviders(): readonly Provider[] {
  const { data, refetch } = useQuery(oauthProvidersQuery());
  const reachable = useServiceReachable();
  const unread = data === UNREAD_OAUTH_PROVIDERS;
  useEffect(() => {
    if (reachable && unread) void refetch();
  }, [reachable, unread, refetch]);
  return data ?? [];
}

const NAMES: Record<Provider, string> = { google: "Google", github: "GitHub", discord: "Discord" };

function ProviderMark({ provider }: { provider: Provider }) {
  switch (provider) {
    case "google":
      return (
        <svg viewBox="0 0 24 24" aria-hidden className="size-5">
          <path fill="#4285F4" d="M21.6 12.23c0-.71-.06-1.4-.18-2.05H12v3.88h5.38a4.6 4.6 0 0 1-2 3.02v2.5h3.24c1.9-1.75 2.98-4.33 2.98-7.35Z" />
          <path fill="#34A853" d="M12 22c2.7 0 4.96-.9 6.62-2.42l-3.24-2.5c-.9.6-2.04.95-3.38.95-2.6 0-4.8-1.76-5.58-4.12H3.07v2.6A10 10 0 0 0 12 22Z" />
          <path fill="#FBBC05" d="M6.42 13.9a6 6 0 0 1 0-3.8V7.5H3.07a10 10 0 0 0 0 9Z" />
          <path fill="#EA4335" d="M12 5.98c1.47 0 2.79.5 3.82 1.5l2.87-2.87A9.6 9.6 0 0 0 12 2a10 10 0 0 0-8.93 5.5l3.35 2.6C7.2 7.74 9.4 5.98 12 5.98Z" />
        </svg>
      );
    case "github":
      return (
        <svg viewBox="0 0 24 24" aria-hidden className="size-5" fill="currentColor">
          <path d="M12 2a10 10 0 0 0-3.16 19.49c.5.09.68-.22.68-.48v-1.7c-2.78.6-3.37-1.34-3.37-1.34-.45-1.16-1.11-1.47-1.11-1.47-.91-.62.07-.6.07-.6 1 .07 1.53 1.03 1.53 1.03.9 1.52 2.34 1.08 2.91.83.09-.65.35-1.09.63-1.34-2.22-.25-4.55-1.11-4.55-4.94 0-1.09.39-1.98 1.03-2.68-.1-.25-.45-1.27.1-2.64 0 0 .84-.27 2.75 1.02a9.5 9.5 0 0 1 5 0c1.91-1.3 2.75-1.02 2.75-1.02.55 1.37.2 2.39.1 2.64.64.7 1.03 1.59 1.03 2.68 0 3.84-2.34 4.68-4.57 4.93.36.31.68.92.68 1.85v2.75c0 .27.18.58.69.48A10 10 0 0 0 12 2Z" />
        </svg>
      );
    case "discord":
      return (
        <svg viewBox="0 0 24 24" aria-hidden className="size-5" fill="#5865F2">
          <path d="M19.3 5.3A16.6 16.6 0 0 0 15.2 4l-.5 1a15.3 15.3 0 0 0-5.4 0L8.8 4a16.6 16.6 0 0 0-4.1 1.3C2.1 9.2 1.4 13 1.7 16.7a16.7 16.7 0 0 0 5.1 2.6l1.1-1.7a10.8 10.8 0 0 1-1.7-.8l.4-.3a11.9 11.9 0 0 0 10.8 0l.4.3c-.5.3-1.1.6-1.7.8l1.1 1.7a16.6 16.6 0 0 0 5.1-2.6c.4-4.3-.7-8-3-11.4ZM8.7 14.5c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2Zm6.6 0c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2Z" />
        </svg>
      );
  }
}

async function signInWithProvider(data: FormData): Promise<null> {
  const outcome = await providerSignInAction(data);
  if (!outcome.ok && outcome.message !== null) useUIStore.getState().showError(outcome.message);
  return null;
}

function ProviderButton({ provider, next }: { provider: Provider; next: string }) {
  const { pending, formKey, formRef, onSubmit } = useSubmission(signInWithProvider, null);
  const label = `Continue with ${NAMES[provider]}`;
  return (
    <form key={formKey} ref={formRef} onSubmit={onSubmit} noValidate>
      <input type="hidden" name="next" value={next} />
      <button
        type="submit"
        name="provider"
        value={provider}
        disabled={pending}
        aria-busy={pending || undefined}
        className="flex w-full items-center justify-center gap-3 rounded-full border border-ink/25 px-5 py-2 text-[0.95rem] font-semibold text-fg transition-colors hover:border-ink disabled:opacity-70"
      >
        {pending ? (
          <>
            <LoaderCircle aria-hidden className="size-5 animate-spin" />
            Redirecting…
          </>
        ) : (
          <>
            <ProviderMark provider={provider} />
            {label}
          </>
        )}
      </button>
    </form>
  );
}

/** One button per sign-in provider, each its own form. */
export function OAuthProviderButtons({ providers, next }: { providers: readonly Provider[]; next: string }) {
  if (providers.length === 0) return null;
  return (
    <div className="space-y-2.5" data-testid="provider-buttons">
      {providers.map((provider) => (
        <ProviderButton key={provider} provider={provider} next={next} />
      ))}
    </div>
  );
}

/** The provider buttons and the "or" line above the e-mail form; nothing while there are no providers. */
export function ProviderSection({ next }: { next: string }) {
  const providers = useOAuthProviders();
  if (providers.length === 0) return null;
  return (
    <>
      <OAuthProviderButtons providers={providers} next={next} />
      <OrDivider />
    </>
  );
}
