// Test builds only: shows the appearance settings section over the page, so
// browser tests can drive it before a screen of the client places it.
import { createRoot, type Root } from "react-dom/client";
import { AppearanceSection } from "../features/appearance";

let root: Root | null = null;

export function showAppearanceSection(): void {
  if (root) return;
  const host = document.createElement("div");
  host.setAttribute("data-testid", "appearance-test-host");
  host.style.cssText = "position:fixed;inset:48px auto auto 48px;z-index:500;width:40rem;max-height:calc(100vh - 96px);overflow:auto;padding:24px;border-radius:12px;background:rgb(var(--qvn-elevated))";
  document.body.appendChild(host);
  root = createRoot(host);
  root.render(<AppearanceSection />);
}
