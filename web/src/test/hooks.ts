// Test builds only: hands the data layer to end-to-end tests that drive the real window, so they can
// call endpoint functions from the page and see them travel through the desktop transport.
import * as endpoints from "../api/endpoints";
import { SERVICE_ORIGIN } from "../config";

declare global {
  interface Window {
    __QUORVANE_TEST__?: { endpoints: typeof endpoints; serviceOrigin: string };
  }
}

window.__QUORVANE_TEST__ = { endpoints, serviceOrigin: SERVICE_ORIGIN };
