// The overlay table and the tab lists of the keyboard tests (tests/browser/overlays.ts and
// tab-lists.ts) in the real window: the development build in WebKitGTK with the system's ICU, real key presses and clicks through the X
// server. A row with a known fault (`knownFault`) must fail at the focus's return and nowhere else.
// Also the frame's own keys there: Tab past the library list, and F6 between the regions.

import { describe, expect, it } from "vitest";
import { control } from "../support/fake-service";
import { checkRow, focusedRegion, OVERLAYS, pressesUntil, REGION_STEPS } from "../browser/overlays";
import { checkTabList, TAB_LISTS } from "../browser/tab-lists";
import { windowSurface, windowUnderTest } from "./window-surface";

const session = windowUnderTest();
const app = session.app;

describe("every overlay from the keyboard, in the real window", () => {
  it.each(OVERLAYS.map((overlay) => [overlay.knownFault ? `${overlay.name} (known fault)` : overlay.name, overlay] as const))(
    "%s",
    async (_, entry) => {
      // The service's data as it started (a reset also ends every session: sign in again).
      await control(session.service.controlUrl, "/reset", {});
      await app.signIn();
      await app.load(entry.path);
      await checkRow(windowSurface(app), entry);
    },
  );
});

describe("every tab list from the keyboard, in the real window", () => {
  it.each(TAB_LISTS.map((row) => [row.name, row] as const))("%s", async (_, row) => {
    await control(session.service.controlUrl, "/reset", {});
    await app.signIn();
    await app.load(row.path);
    await checkTabList(windowSurface(app), row);
  });
});

describe("the frame from the keyboard, in the real window", () => {
  it("the library list is one Tab stop; F6 and Shift+F6 go round the regions", async () => {
    await control(session.service.controlUrl, "/reset", {});
    await app.signIn();
    await app.load("/search");
    const page = windowSurface(app);
    // The results of a search typed as a user types it.
    await page.getByRole("combobox", { name: "Search" }).focus();
    await page.keyboard.type("to");
    await page.keyboard.press("Enter");
    const results = page.getByRole("grid", { name: "Songs" });
    await results.getByRole("row").first().waitFor({ timeout: 20_000 });
    await page.locator('[data-testid="sidebar-item"]').nth(3).waitFor();
    const chip = page.getByRole("group", { name: "Filter Your Library" }).getByRole("button", { name: "Playlists" });

    await chip.focus();
    const forward = await pressesUntil(page, "Tab", results);
    const back = await pressesUntil(page, "Shift+Tab", chip);
    console.log(`Tabs from the Playlists chip to the first search result: ${forward}; Shift+Tabs back: ${back}`);
    expect(forward).toBeLessThanOrEqual(15);
    expect(back).toBeLessThanOrEqual(15);

    await page.locator('[data-testid="sidebar-item"][tabindex="0"]').focus();
    for (const [key, expected] of REGION_STEPS) {
      await page.keyboard.press(key);
      expect(await focusedRegion(page), key).toBe(expected);
    }
  });
});
