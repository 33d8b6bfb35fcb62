// Every overlay of the keyboard table (overlays.ts) from the keyboard, in headless Chromium against
// the fake service: focus in, kept inside modals, Escape closes one layer, focus back on the opener;
// and every tab list (tab-lists.ts): one Tab stop, the arrows, Home and End, a named panel.

import { describe, it } from "vitest";
import { desktopPerTest, signedIn } from "./desktop";
import { checkRow, OVERLAYS } from "./overlays";
import { checkTabList, TAB_LISTS } from "./tab-lists";

const openSignedIn = signedIn(desktopPerTest());

describe("every overlay from the keyboard", () => {
  it.each(OVERLAYS.map((overlay) => [overlay.knownFault ? `${overlay.name} (known fault)` : overlay.name, overlay] as const))("%s", async (_, entry) => {
    const { page } = await openSignedIn(entry.path);
    await checkRow(page, entry);
  });
});

describe("every tab list from the keyboard", () => {
  it.each(TAB_LISTS.map((row) => [row.name, row] as const))("%s", async (_, row) => {
    const { page } = await openSignedIn(row.path);
    await checkTabList(page, row);
  });
});
