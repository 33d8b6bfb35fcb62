import "@fontsource-variable/inter";
import "./index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { ensureDeviceId } from "./app/device";
import { recordEntryPath } from "./app/inert";
import { keepMotionOffScriptAnimations, watchStillness } from "./components/motion";

// Test builds expose the data layer to end-to-end tests; release builds drop this branch entirely.
if (import.meta.env.VITE_QUORVANE_TEST_HOOKS === "1") {
  void import("./test/hooks");
}

ensureDeviceId();
// The window opens the page as "/index.html"; to the client that is its root path.
if (window.location.pathname === "/index.html") {
  window.history.replaceState(window.history.state, "", `/${window.location.search}${window.location.hash}`);
}
recordEntryPath(window.location.pathname);
watchStillness(document, window);
keepMotionOffScriptAnimations();

const container = document.getElementById("root");
if (!container) throw new Error("missing #root");
createRoot(container).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
