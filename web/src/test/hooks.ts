// Test builds only: hands the data layer and the page's stores to end-to-end tests that drive the
// real window or a browser, so they can call endpoint functions from the page and see them travel
// through the transport, and set the frame's state directly.
import * as endpoints from "../api/endpoints";
import { probeServiceHealth } from "../api/images";
import { useSidebarStore } from "../app/sidebar-store";
import { useUIStore } from "../components/ui-store";
import { SERVICE_ORIGIN } from "../config";

const hooks = {
  endpoints,
  serviceOrigin: SERVICE_ORIGIN,
  probeServiceHealth: () => probeServiceHealth(),
  ui: useUIStore,
  sidebar: useSidebarStore,
};

declare global {
  interface Window {
    __QUORVANE_TEST__?: typeof hooks;
  }
}

window.__QUORVANE_TEST__ = hooks;
