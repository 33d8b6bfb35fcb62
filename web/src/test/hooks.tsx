// Test builds only: hands the data layer and the page's stores to end-to-end tests that drive the
// real window or a browser, so they can call endpoint functions from the page and see them travel
// through the transport, and set the frame's state directly.
import { LazyMotion } from "framer-motion";
import { createRoot } from "react-dom/client";
import type { Track } from "../api/contracts";
import * as endpoints from "../api/endpoints";
import { probeServiceHealth } from "../api/images";
import { useSidebarStore } from "../features/library/sidebar-store";
import { buildSidebarItems, displayName, isDraggable, routeOf, sidebarViewOf } from "../features/sidebar/items";
import { ContextMenu } from "../components/ContextMenu";
import motionFeatures from "../components/motion-features";
import type { MenuItem } from "../components/context-menu";
import { useUIStore } from "../components/ui-store";
import { SERVICE_ORIGIN } from "../config";
import { toggleMiniPlayer } from "../desktop/mini-player";
import { getCrossfadeEngine, getSoundSettingsStore, playerStore } from "../features/player";
import { curveFrequencies, defaultEffects, responseCurve, sanitizeEffects } from "../features/player/effects";
import { createEffectsChain } from "../features/player/effectsChain";
import { appearanceSettings, type AppearanceSettings } from "../features/appearance";
import { showAppearanceSection } from "./appearance-section";
import { offlineHooks } from "./offline-hooks";
import { queryClient } from "../query/client";
import { useLibraryStore, useLikesStore } from "../features/library";
import { useSearchHistory } from "../features/search";
import { useShortcutHelp } from "../features/shortcuts";
import { playLoggedStore } from "../features/player";
import { useMiniPlayer } from "../desktop/mini-player";

/** Opens a context menu of plain rows at (x, y); answers the labels chosen so far. */
function showContextMenu(x: number, y: number, labels: string[]) {
  const chosen: string[] = [];
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const close = () => {
    root.unmount();
    host.remove();
  };
  const items: MenuItem[] = labels.map((label, index) => ({
    id: String(index),
    label,
    separator: label === "-",
    disabled: label.startsWith("!"),
    onSelect: () => chosen.push(label),
  }));
  // A root of its own: it needs the animation features the app root gives its tree.
  root.render(
    <LazyMotion features={motionFeatures}>
      <ContextMenu state={{ x, y, items }} onClose={close} />
    </LazyMotion>,
  );
  return chosen;
}

/** Puts a tone of the "Short Tones" EP into the player as loaded and paused at `progressMs`; nothing plays. */
async function showTone(name: string, progressMs = 0): Promise<boolean> {
  const artist = await endpoints.fetchArtistDetail("qatestsignals");
  const albumId = artist.ok ? artist.value.albums[0]?.id : undefined;
  const album = albumId ? await endpoints.fetchAlbumDetail(albumId) : null;
  if (!album?.ok) return false;
  const tracks = (album.value as unknown as { tracks: Track[] }).tracks;
  const index = tracks.findIndex((track) => track.title.startsWith(`${name} `));
  if (index === -1) return false;
  playerStore.setState({
    nowPlaying: tracks[index]!,
    queue: tracks.map((track, i) => ({ uid: `shot${i}`, track, addedByUserId: null, source: "context" })),
    queueIndex: index,
    context: { type: "album", id: albumId ?? null, label: "Short Tones" },
    progress: progressMs,
    duration: tracks[index]!.durationMs,
    status: "paused",
    isPlaying: false,
  });
  return true;
}

/**
 * Shows the page in the dark or the light theme, as the appearance setting would (with `more` of the
 * appearance, such as a backdrop, changed too); answers once it applies.
 * Like a user, it changes the setting only once the signed-in frame has loaded it: before that, the
 * frame's first load (and, at a device's first sign-in, the clearing of settings left without an
 * owner) would replace the change. On a device without a copy of its own the frame starts from the
 * defaults and takes the account's copy once it has been read: a change before that would stamp the
 * defaults as newer and save them over the account's look. So it waits for a copy (a while; an
 * account may have none), and changes nothing when the theme is already the one asked for.
 */
async function setTheme(mode: "dark" | "light", more: Partial<Omit<AppearanceSettings, "mode">> = {}): Promise<boolean> {
  for (let i = 0; i < 500 && !appearanceSettings.getState().hydrated; i++) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  if (!appearanceSettings.getState().hydrated) return false;
  for (let i = 0; i < 250 && appearanceSettings.getState().updatedAt === 0; i++) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const value = appearanceSettings.getState().value;
  const change = { mode, ...more };
  if (Object.entries(change).some(([key, wanted]) => value[key as keyof AppearanceSettings] !== wanted)) appearanceSettings.update(change);
  for (let i = 0; i < 50 && document.documentElement.getAttribute("data-theme") !== mode; i++) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return document.documentElement.getAttribute("data-theme") === mode;
}

/** Every entry of the library sidebar in its order, drawn or not: what each drawn entry says of itself. */
function sidebarEntries() {
  const state = useSidebarStore.getState();
  return buildSidebarItems(state, sidebarViewOf(state)).map((item) => ({
    id: item.id,
    route: routeOf(item),
    draggable: isDraggable(item),
    label: displayName(item),
  }));
}

/** Clicks the first element matching `selector` whose text is `text`. */
function clickText(selector: string, text: string): boolean {
  const element = Array.from(document.querySelectorAll<HTMLElement>(selector)).find((e) => e.textContent?.trim() === text);
  element?.click();
  return element !== undefined;
}

interface Subscribable {
  subscribe: (...args: never[]) => () => void;
}

/**
 * Counts the subscriptions of the page's stores made from now on and not yet ended, by store: a
 * subscription that outlives its screen shows as a count that climbs while screens come and go.
 */
function countSubscriptions(stores: Record<string, Subscribable>): () => Record<string, number> {
  const live: Record<string, number> = {};
  for (const [name, store] of Object.entries(stores)) {
    live[name] = 0;
    const subscribe = store.subscribe.bind(store);
    // Every argument passes on: a store with selectors takes (selector, listener, options).
    store.subscribe = (...args: never[]) => {
      const stop = subscribe(...args);
      live[name]! += 1;
      let stopped = false;
      return () => {
        if (!stopped) live[name]! -= 1;
        stopped = true;
        stop();
      };
    };
  }
  return () => ({ ...live });
}

const storeSubscriptions = countSubscriptions({
  player: playerStore,
  ui: useUIStore,
  sidebar: useSidebarStore,
  library: useLibraryStore,
  likes: useLikesStore,
  searchHistory: useSearchHistory,
  shortcutHelp: useShortcutHelp,
  miniPlayer: useMiniPlayer,
  soundSettings: getSoundSettingsStore(),
  appearance: appearanceSettings.store,
  playLogged: playLoggedStore,
});

const hooks = {
  endpoints,
  serviceOrigin: SERVICE_ORIGIN,
  probeServiceHealth: () => probeServiceHealth(),
  ui: useUIStore,
  sidebar: useSidebarStore,
  sidebarEntries,
  toggleMiniPlayer: () => toggleMiniPlayer(),
  showContextMenu,
  showAppearanceSection,
  setTheme,
  offline: offlineHooks,
  player: playerStore,
  showTone,
  clickText,
  audio: { createEffectsChain, responseCurve, curveFrequencies, defaultEffects, sanitizeEffects },
  soundSettings: getSoundSettingsStore(),
  engine: () => getCrossfadeEngine(),
  queryClient,
  /** Sizes of the page's long-lived stores: live subscriptions to each store since the hooks loaded. */
  storeSizes: () => ({ subscriptions: storeSubscriptions() }),
};

declare global {
  interface Window {
    __QUORVANE_TEST__?: typeof hooks;
  }
}

window.__QUORVANE_TEST__ = hooks;
