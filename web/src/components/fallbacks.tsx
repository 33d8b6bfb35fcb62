// What shows while something loads: the full-window mark, the per-route
// skeletons, and the shared loading and error frame of the screens.

import { Component, useRef, type ErrorInfo, type MouseEvent, type ReactNode } from "react";
import { useLocation } from "react-router";
import type { FetchStatus } from "@tanstack/react-query";
import { mendsWhenServiceAnswers } from "../query/client";
import { useFocusAfterRemoval } from "./keep-focus";
import { retryFailedScreenModules } from "./lazy";
import { matchesPattern } from "../lib/paths";

/** The full-window mark, the same picture the page shows before the client runs. */
export function LoadingScreen() {
  return (
    <div className="flex h-screen items-center justify-center bg-[#121212]" data-testid="loading-screen">
      <img src="/marketing/quorvane-icon.png" width={72} height={72} alt="" />
    </div>
  );
}

const bar = "rounded bg-highlight";

function Rows({ count }: { count: number }) {
  return (
    <div className="flex flex-col gap-3">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="flex items-center gap-3">
          <div className={`${bar} size-10`} />
          <div className="flex flex-1 flex-col gap-2">
            <div className={`${bar} h-3 w-1/3`} />
            <div className={`${bar} h-3 w-1/5`} />
          </div>
        </div>
      ))}
    </div>
  );
}

function HeroSkeleton() {
  return (
    <div className="flex flex-col gap-8">
      <div className="flex items-end gap-6">
        <div className={`${bar} size-48`} />
        <div className="flex flex-1 flex-col gap-3">
          <div className={`${bar} h-3 w-24`} />
          <div className={`${bar} h-10 w-2/3`} />
          <div className={`${bar} h-3 w-1/3`} />
        </div>
      </div>
      <Rows count={8} />
    </div>
  );
}

function GridSkeleton() {
  return (
    <div className="flex flex-col gap-6">
      <div className={`${bar} h-8 w-48`} />
      <div className="grid grid-cols-[repeat(auto-fill,minmax(160px,1fr))] gap-4">
        {Array.from({ length: 12 }, (_, i) => (
          <div key={i} className="flex flex-col gap-2">
            <div className={`${bar} aspect-square`} />
            <div className={`${bar} h-3 w-2/3`} />
          </div>
        ))}
      </div>
    </div>
  );
}

function ListSkeleton() {
  return (
    <div className="flex flex-col gap-6">
      <div className={`${bar} h-8 w-48`} />
      <Rows count={10} />
    </div>
  );
}

function GenericSkeleton() {
  return (
    <div className="flex flex-col gap-6">
      <div className={`${bar} h-8 w-64`} />
      <Rows count={6} />
    </div>
  );
}

type Shape = "hero" | "grid" | "list" | "generic";

function Skeleton({ shape }: { shape: Shape }) {
  switch (shape) {
    case "hero":
      return <HeroSkeleton />;
    case "grid":
      return <GridSkeleton />;
    case "list":
      return <ListSkeleton />;
    default:
      return <GenericSkeleton />;
  }
}

/** Skeletons by route pattern; the first match wins. */
export const routePlaceholders: readonly (readonly [string, Shape])[] = [
  ["/home", "grid"],
  ["/discover", "grid"],
  ["/search", "grid"],
  ["/library", "grid"],
  ["/folder/:id", "hero"],
  ["/liked", "hero"],
  ["/recents", "list"],
  ["/queue", "list"],
  ["/playlist/:id/dna", "generic"],
  ["/playlist/:id", "hero"],
  ["/album/:id", "hero"],
  ["/artist/:id", "hero"],
  ["/track/:id", "hero"],
  ["/genre/:slug", "grid"],
  ["/user/:handle", "hero"],
  ["/stats", "list"],
  ["/account", "list"],
  ["/capsule", "grid"],
  ["/friends", "list"],
  ["/jam", "list"],
  ["/blend", "grid"],
  ["/import", "list"],
  ["/downloads", "list"],
  ["/onboarding", "grid"],
];

export function placeholderFor(path: string): Shape {
  return routePlaceholders.find(([pattern]) => matchesPattern(pattern, path))?.[1] ?? "generic";
}

/** The loading fallback of every screen: the skeleton of the current route. */
export function RouteFallback() {
  const { pathname } = useLocation();
  return (
    <div aria-busy="true" aria-label="Loading" className="animate-pulse px-8 pb-16 pt-6" data-testid="route-fallback">
      <Skeleton shape={placeholderFor(pathname)} />
    </div>
  );
}

export interface LoadStateProps {
  isLoading: boolean;
  error?: { message?: string } | null;
  onRetry?: () => void;
  /**
   * Said instead of the error's own words when the service answering again mends it (the query is then
   * asked again by itself): what will load once it answers.
   */
  offlineMessage?: string;
  children?: ReactNode;
}

/** What the frame reads of a screen's query. */
export interface FramedQuery<E> {
  data: unknown;
  error: E | null;
  isPending: boolean;
  fetchStatus: FetchStatus;
  refetch: () => unknown;
}

/**
 * The error a screen shows in place of its query's data. Once the data is on screen, a later read that
 * failed in a way the service answering again mends (no answer, time-out, busy or down) leaves it there:
 * the query keeps its last data and asks again. An answer about the thing itself (gone, no access, the
 * session ended) replaces it, as does a first read that failed.
 */
export function shownError<E>(query: { data: unknown; error: E | null }): E | null {
  if (query.error === null) return null;
  if (query.data !== undefined && mendsWhenServiceAnswers(query.error)) return null;
  return query.error;
}

/** The frame of one query: loading while its first read runs, its shown error, and "Try again". */
export function queryFrame<E extends { message?: string }>(query: FramedQuery<E>): Required<Pick<LoadStateProps, "isLoading" | "error" | "onRetry">> {
  return {
    isLoading: query.isPending && query.fetchStatus !== "idle",
    error: shownError(query),
    onRetry: () => void query.refetch(),
  };
}

/** The screens' shared loading and error frame. */
export function LoadState({ isLoading, error, onRetry, offlineMessage, children }: LoadStateProps) {
  // "Try again" goes once the screen has loaded: the focus it held goes to the screen's first heading.
  const frame = useRef<Element | null>(null);
  const noteRetryGoes = useFocusAfterRemoval(() => {
    const heading = frame.current?.isConnected ? frame.current.querySelector<HTMLElement>("h1, h2") : null;
    if (heading && !heading.hasAttribute("tabindex")) heading.tabIndex = -1;
    return heading;
  });
  const retry =
    onRetry &&
    ((event: MouseEvent<HTMLButtonElement>) => {
      frame.current = event.currentTarget.closest('[role="alert"]')?.parentElement ?? null;
      noteRetryGoes(event);
      onRetry();
    });
  if (isLoading) return <RouteFallback />;
  if (error) {
    const message = offlineMessage !== undefined && mendsWhenServiceAnswers(error) ? offlineMessage : error.message || "Something went wrong.";
    return <ErrorPanel message={message} onRetry={retry} />;
  }
  return <>{children}</>;
}

function ErrorPanel({ message, onRetry }: { message: string; onRetry?: (event: MouseEvent<HTMLButtonElement>) => void }) {
  return (
    <div role="alert" className="flex min-h-[40vh] flex-col items-center justify-center gap-4 px-8 text-center">
      <p className="text-fg-muted">{message}</p>
      {onRetry && (
        <button
          type="button"
          onClick={onRetry}
          className="rounded-full bg-ink px-6 py-2 text-sm font-bold text-paper hover:scale-[1.03]"
        >
          Try again
        </button>
      )}
    </div>
  );
}

interface BoundaryState {
  error: unknown;
  attempt: number;
}

/**
 * Keeps a screen that throws inside the frame: "Something went wrong." and
 * "Try again", which mounts the screen anew (and loads a failed module again).
 */
export class ScreenErrorBoundary extends Component<{ children?: ReactNode; resetKey?: string }, BoundaryState> {
  state: BoundaryState = { error: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<BoundaryState> {
    return { error: error ?? new Error("unknown") };
  }

  componentDidUpdate(previous: { resetKey?: string }) {
    if (previous.resetKey !== this.props.resetKey && this.state.error !== null) {
      retryFailedScreenModules();
      this.setState({ error: null });
    }
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("A screen failed", error, info.componentStack);
  }

  private retry = () => {
    retryFailedScreenModules();
    this.setState((s) => ({ error: null, attempt: s.attempt + 1 }));
  };

  render() {
    if (this.state.error !== null) return <ErrorPanel message="Something went wrong." onRetry={this.retry} />;
    return <div key={this.state.attempt} className="contents">{this.props.children}</div>;
  }
}

/** The last line of defence: a full-window message with a reload button. */
export class RootErrorBoundary extends Component<{ children?: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("The client failed", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" className="flex h-screen flex-col items-center justify-center gap-4 bg-[#121212] text-fg">
        <img src="/marketing/quorvane-icon.png" width={72} height={72} alt="" />
        <p>Something went wrong.</p>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="rounded-full bg-ink px-6 py-2 text-sm font-bold text-paper"
        >
          Reload
        </button>
      </div>
    );
  }
}
