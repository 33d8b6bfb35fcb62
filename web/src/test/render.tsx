// The one way component and hook tests render: inside the providers the page
// has (query cache, router), each test with a fresh cache that does not retry.
// Extend this helper when the app gains a provider; do not write a second one.

import type { ReactElement, ReactNode } from "react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { MemoryRouter, useNavigate } from "react-router";
import { render, renderHook, type RenderOptions, type RenderHookOptions } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createQueryClient } from "../query/client";

export interface ProviderOptions {
  /** Query cache to use; a fresh one by default. */
  queryClient?: QueryClient;
  /** Router location(s) the test starts at; "/" by default. */
  route?: string | string[];
}

/** A query cache for tests: same defaults as the page's, without retries. */
export function createTestQueryClient(): QueryClient {
  const client = createQueryClient();
  client.setDefaultOptions({
    queries: { ...client.getDefaultOptions().queries, retry: false },
    mutations: { ...client.getDefaultOptions().mutations, retry: false },
  });
  return client;
}

function wrapperFor(options: ProviderOptions) {
  const queryClient = options.queryClient ?? createTestQueryClient();
  const entries = typeof options.route === "string" ? [options.route] : (options.route ?? ["/"]);
  function Providers({ children }: { children: ReactNode }) {
    return (
      <QueryClientProvider client={queryClient}>
        {/* Without transitions, as the page's router. */}
        <MemoryRouter initialEntries={entries} useTransitions={false}>
          {children}
        </MemoryRouter>
      </QueryClientProvider>
    );
  }
  return { queryClient, Providers };
}

/** Renders a tree inside the providers; also returns the cache and a user-event session. */
export function renderWithProviders(
  ui: ReactElement,
  options: ProviderOptions & Omit<RenderOptions, "wrapper" | "queries"> = {},
) {
  const { queryClient: _q, route: _r, ...renderOptions } = options;
  const { queryClient, Providers } = wrapperFor(options);
  const user = userEvent.setup();
  return { ...render(ui, { wrapper: Providers, ...renderOptions }), queryClient, user };
}

/** Renders a hook inside the providers; also returns the cache. */
export function renderHookWithProviders<Result, Props>(
  hook: (props: Props) => Result,
  options: ProviderOptions & Omit<RenderHookOptions<Props>, "wrapper" | "queries"> = {},
) {
  const { queryClient: _q, route: _r, ...hookOptions } = options;
  const { queryClient, Providers } = wrapperFor(options);
  return { ...renderHook(hook, { wrapper: Providers, ...hookOptions }), queryClient };
}

/** A button that goes to `to` in the router, as a link elsewhere on the page would. */
export function GoTo({ to, label }: { to: string; label: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => void navigate(to)}>
      {label}
    </button>
  );
}
