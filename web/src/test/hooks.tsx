// Test builds only: hands the data layer and the page's stores to end-to-end tests that drive the
// real window or a browser, so they can call endpoint functions from the page and see them travel
// through the transport, and set the frame's state directly.
import { createRoot } from "react-dom/client";
import * as endpoints from "../api/endpoints";
import { probeServiceHealth } from "../api/images";
import { useSidebarStore } from "../app/sidebar-store";
import { ContextMenu } from "../components/ContextMenu";
import type { MenuItem } from "../components/context-menu";
import { useUIStore } from "../components/ui-store";
import { SERVICE_ORIGIN } from "../config";
import { toggleMiniPlayer } from "../desktop/mini-player";
import { getCrossfadeEngine, getSoundSettingsStore, playerStore } from "../features/player";
import { showAppearanceSection } from "./appearance-section";
import { offlineHooks } from "./offline-hooks";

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
  root.render(<ContextMenu state={{ x, y, items }} onClose={close} />);
  return chosen;
}

const hooks = {
  endpoints,
  serviceOrigin: SERVICE_ORIGIN,
  probeServiceHealth: () => probeServiceHealth(),
  ui: useUIStore,
  sidebar: useSidebarStore,
  toggleMiniPlayer: () => toggleMiniPlayer(),
  showContextMenu,
  showAppearanceSection,
  offline: offlineHooks,
  player: playerStore,
  soundSettings: getSoundSettingsStore(),
  engine: () => getCrossfadeEngine(),
};

declare global {
  interface Window {
    __QUORVANE_TEST__?: typeof hooks;
  }
}

window.__QUORVANE_TEST__ = hooks;
