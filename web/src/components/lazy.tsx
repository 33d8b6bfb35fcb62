// Screens loaded on demand: each module is loaded once, kept for the page's
// life, and rendered at once when it is already there.

import { use, type ComponentType } from "react";
import { whenIdle } from "../lib/idle";

export type ModuleLoader = () => Promise<Record<string, unknown>>;

const loaded = new Map<ModuleLoader, Record<string, unknown>>();
const pending = new Map<ModuleLoader, Promise<void>>();

/** Loads a module into the module cache unless it is there. A failed load is tried again next time. */
export function loadScreenModule(loader: ModuleLoader): Promise<void> {
  if (loaded.has(loader)) return Promise.resolve();
  let load = pending.get(loader);
  if (!load) {
    load = loader().then(
      (module) => {
        loaded.set(loader, module);
        pending.delete(loader);
      },
      (error: unknown) => {
        pending.delete(loader);
        throw error;
      },
    );
    pending.set(loader, load);
  }
  return load;
}

// Loads that failed while a screen rendered: kept, so the screen's boundary shows the failure
// instead of rendering loading again, until `retryFailedScreenModules`.
const failedRenders = new Map<ModuleLoader, Promise<void>>();

function loadForRender(loader: ModuleLoader): Promise<void> {
  const failed = failedRenders.get(loader);
  if (failed) return failed;
  const load = loadScreenModule(loader);
  load.catch(() => {
    if (!loaded.has(loader)) failedRenders.set(loader, load);
  });
  return load;
}

/** Lets screens whose module failed to load try again on their next render. */
export function retryFailedScreenModules(): void {
  failedRenders.clear();
}

/** Whether the module of `loader` is in the cache. */
export function isScreenModuleLoaded(loader: ModuleLoader): boolean {
  return loaded.has(loader);
}

function exportOf<P>(loader: ModuleLoader, name: string): ComponentType<P> {
  const component = loaded.get(loader)?.[name];
  if (typeof component !== "function") throw new Error(`The screen ${name} is missing from its module.`);
  return component as ComponentType<P>;
}

/** A settled load, marked the way `use` reads a promise it has seen settle, so it never suspends on it. */
const LOADED: Promise<void> = Object.assign(Promise.resolve(), { status: "fulfilled", value: undefined });

/**
 * A component that renders export `name` of the module `loader` loads; it
 * suspends while the module loads (the nearest fallback shows). It is one
 * component whether or not the module is in: a screen rendered before its
 * module came is not mounted anew (losing its state and focus) when its
 * parent renders again afterwards.
 */
export function lazyScreen<P extends object = Record<string, never>>(loader: ModuleLoader, name: string): ComponentType<P> {
  function LazyScreen(props: P) {
    use(loaded.has(loader) ? LOADED : loadForRender(loader));
    const Screen = exportOf<P>(loader, name);
    return <Screen {...props} />;
  }
  LazyScreen.displayName = `Lazy(${name})`;
  return LazyScreen;
}

/** Loads `loaders` at the next idle time (or after 1.5 s); answers the function that cancels it. */
export function prefetchWhenIdle(loaders: readonly ModuleLoader[]): () => void {
  return whenIdle(() => {
    for (const loader of loaders) loadScreenModule(loader).catch(() => {});
  });
}
