// The overlay table of the keyboard tests: every overlay opened from the keyboard (or as an assistive
// technology activates it), focus in, kept inside a modal, Escape closes one layer, and the focus back on
// the opener. It runs in headless Chromium (tests/browser/keyboard-overlays.test.ts) and in the real window with
// real key presses (tests/window/overlays.test.ts), so a row is written against the few calls of
// `Surface` and `Target` that both drivers give (a subset of Playwright's page and locator).

import { expect } from "vitest";

type Role = "button" | "menu" | "menuitem" | "dialog" | "grid" | "row" | "listbox" | "option" | "combobox" | "textbox" | "link" | "group" | "tab" | "tablist";

/** An element (or the elements) a query finds, found afresh at each call. */
export interface Target {
  waitFor(options?: { timeout?: number; state?: "attached" | "detached" | "visible" | "hidden" }): Promise<void>;
  focus(): Promise<void>;
  click(): Promise<void>;
  press(key: string): Promise<void>;
  evaluate<R>(fn: (element: SVGElement | HTMLElement) => R): Promise<R>;
  getAttribute(name: string): Promise<string | null>;
  isVisible(): Promise<boolean>;
  first(): Target;
  nth(index: number): Target;
  getByRole(role: Role, options?: { name?: string | RegExp }): Target;
}

/** The page: queries, the keyboard and scripts. */
export interface Surface {
  getByRole(role: Role, options?: { name?: string | RegExp }): Target;
  getByTestId(id: string): Target;
  locator(selector: string): Target;
  keyboard: { press(key: string): Promise<void>; type(text: string): Promise<void> };
  evaluate<R>(fn: () => R | Promise<R>): Promise<R>;
}

/** Whether the focused element lies inside `overlay`. */
const focusIn = (overlay: Target) => overlay.evaluate((element) => element.contains(document.activeElement));

export interface Overlay {
  name: string;
  path: string;
  /** Focuses the opener and opens the overlay from the keyboard; answers the opener and the overlay. */
  open(page: Surface): Promise<{ opener: Target; overlay: Target }>;
  /**
   * A modal keeps Tab inside; a combobox's list leaves the focus on the combobox, and so does a side
   * panel beside the page its opener.
   */
  kind: "modal" | "menu" | "popover" | "list" | "panel";
  /** How the overlay is closed when not by Escape: its own button or shortcut. */
  close?: (page: Surface) => Promise<void>;
  /** An overlay under this one that the same Escape must leave open. */
  below?: (page: Surface) => Target;
  /** Escape with nothing highlighted also leaves the field (the search box). */
  leavesField?: boolean;
  /**
   * A fault the row still shows at the focus's return, and why it is not mended yet: the row then
   * expects that failure, and no other, and fails once it passes, so that the mark goes with the fault.
   */
  knownFault?: string;
}

export async function pressOn(page: Surface, opener: Target, key = "Enter") {
  await opener.waitFor({ timeout: 20_000 });
  await opener.focus();
  await page.keyboard.press(key);
}

/** How a menu item (or a menu button) is activated: a key, a pointer click, or a bare click as an assistive technology's "press" sends it. */
export type Activation = "key" | "pointer" | "bare click";
export const ACTIVATIONS: Activation[] = ["key", "pointer", "bare click"];

export async function activate(page: Surface, target: Target, how: Activation) {
  await target.waitFor({ timeout: 20_000 });
  if (how === "key") {
    await target.focus();
    await page.keyboard.press("Enter");
  } else if (how === "pointer") {
    await target.click();
  } else {
    await target.evaluate((element) => (element as HTMLElement).click());
  }
}

/** Presses `key` until the focus is inside `target`: the number of presses, or Infinity after 80. */
export async function pressesUntil(page: Surface, key: string, target: Target): Promise<number> {
  for (let count = 1; count <= 80; count += 1) {
    await page.keyboard.press(key);
    if (await target.evaluate((element) => element.contains(document.activeElement))) return count;
  }
  return Infinity;
}

/** F6 and Shift+F6 from the library: the frame region the focus is in after each press. */
export const REGION_STEPS: [string, string][] = [
  ["F6", "main"],
  ["F6", "player-bar"],
  ["F6", "title-bar"],
  ["F6", "library"],
  ["Shift+F6", "title-bar"],
  ["Shift+F6", "player-bar"],
];

/** The frame region (`data-frame-region`) that holds the focus, or "none". */
export const focusedRegion = (page: Surface) =>
  page.evaluate(() => document.activeElement?.closest("[data-frame-region]")?.getAttribute("data-frame-region") ?? "none");

export const OVERLAYS: Overlay[] = [
  {
    name: "account menu",
    path: "/home",
    kind: "menu",
    async open(page) {
      const opener = page.getByRole("button", { name: "Account menu" });
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("menu", { name: "Account" }) };
    },
  },
  {
    // What an assistive technology's "press" (and `element.click()`) sends: a click with no pointer press before it.
    name: "account menu, activated by a bare click",
    path: "/home",
    kind: "menu",
    async open(page) {
      const opener = page.getByRole("button", { name: "Account menu" });
      await opener.waitFor({ timeout: 20_000 });
      await opener.focus();
      await opener.evaluate((element) => (element as HTMLElement).click());
      return { opener, overlay: page.getByRole("menu", { name: "Account" }) };
    },
  },
  {
    name: "sidebar Create menu",
    path: "/home",
    kind: "menu",
    async open(page) {
      const opener = page.getByTestId("sidebar-create");
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("menu", { name: "Create" }) };
    },
  },
  {
    name: "sidebar Sort menu",
    path: "/home",
    kind: "menu",
    async open(page) {
      const opener = page.getByTestId("sidebar-sort");
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("menu", { name: "Sort and view" }) };
    },
  },
  {
    name: "keyboard shortcuts dialog",
    path: "/home",
    kind: "modal",
    async open(page) {
      const opener = page.getByRole("button", { name: "Go back" });
      await pressOn(page, opener, "Control+Slash");
      return { opener, overlay: page.getByRole("dialog", { name: "Keyboard shortcuts" }) };
    },
  },
  {
    name: "create-folder dialog from the Create menu",
    path: "/home",
    kind: "modal",
    async open(page) {
      const opener = page.getByTestId("sidebar-create");
      await pressOn(page, opener);
      await page.getByRole("menuitem", { name: /^Folder/ }).click();
      return { opener, overlay: page.getByRole("dialog", { name: "Create folder" }) };
    },
  },
  {
    name: "track menu of a row (Shift+F10)",
    path: "/liked",
    kind: "menu",
    async open(page) {
      const opener = page.getByRole("grid").getByRole("row").nth(1);
      await pressOn(page, opener, "Shift+F10");
      return { opener, overlay: page.getByTestId("context-menu") };
    },
  },
  {
    name: "device picker",
    path: "/home",
    kind: "popover",
    async open(page) {
      const opener = page.getByRole("button", { name: "Connect to a device" }).first();
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("dialog", { name: "Connect to a device" }) };
    },
  },
  {
    name: "device picker inside the full-screen player",
    path: "/home",
    kind: "popover",
    below: (page) => page.getByRole("dialog", { name: "Now playing" }),
    async open(page) {
      await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().toggleFullScreen());
      const view = page.getByRole("dialog", { name: "Now playing" });
      const opener = view.getByRole("button", { name: /Connect to a device|this device|Playing on/ }).first();
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("dialog", { name: "Connect to a device" }) };
    },
  },
  {
    name: "equaliser dialog inside the full-screen player",
    path: "/home",
    kind: "modal",
    below: (page) => page.getByRole("dialog", { name: "Now playing" }),
    async open(page) {
      await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().toggleFullScreen());
      const opener = page.getByRole("button", { name: "More options" });
      await pressOn(page, opener);
      await page.getByRole("menuitem", { name: "Equalizer & sound" }).press("Enter");
      return { opener, overlay: page.getByRole("dialog", { name: "Equalizer & sound" }) };
    },
  },
  {
    name: "listening privacy",
    path: "/friends",
    kind: "popover",
    async open(page) {
      const opener = page.getByRole("button", { name: "Your privacy" });
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("dialog", { name: "Who sees your listening" }) };
    },
  },
  {
    name: "stats period",
    path: "/stats",
    kind: "list",
    async open(page) {
      const opener = page.getByRole("combobox", { name: "Period" });
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("listbox", { name: "Period" }) };
    },
  },
  {
    name: "taste artist search",
    path: "/account?tab=preferences",
    kind: "list",
    async open(page) {
      const opener = page.getByRole("combobox", { name: "Search for artists" });
      await opener.waitFor({ timeout: 20_000 });
      await opener.focus();
      await page.keyboard.type("Test");
      const overlay = page.getByRole("listbox", { name: "Artists found" });
      await overlay.getByRole("option").first().waitFor({ timeout: 10_000 });
      return { opener, overlay };
    },
  },
  {
    name: "time machine date picker",
    path: "/time-machine",
    kind: "popover",
    async open(page) {
      const opener = page.getByRole("button", { name: /^Travel to a date, now/ });
      await pressOn(page, opener);
      return { opener, overlay: page.getByRole("dialog", { name: "Pick a date" }) };
    },
  },
  {
    name: "DNA compare list",
    path: "/dna",
    kind: "list",
    async open(page) {
      const opener = page.locator("button[aria-controls=dna-compare-list]");
      await pressOn(page, opener, "ArrowDown");
      return { opener, overlay: page.getByRole("listbox", { name: "Compare with" }) };
    },
  },
  // A menu item that opens a dialog, chosen by a key, a pointer click and a bare click (an assistive
  // technology's press): Escape gives the focus back to the menu's button each way.
  ...ACTIVATIONS.map(
    (how): Overlay => ({
      name: `Edit details from a playlist's More options menu, chosen by ${how === "key" ? "Enter" : `a ${how}`}`,
      path: "/library",
      kind: "modal",
      async open(page) {
        const link = page.locator('a[href^="/playlist/"]').first();
        await link.waitFor({ timeout: 20_000 });
        await link.evaluate((element) => (element as HTMLElement).click());
        // The header's button comes first; every song row has one of its own after it.
        const opener = page.getByRole("button", { name: /^More options for/ }).first();
        await pressOn(page, opener);
        await activate(page, page.getByRole("menuitem", { name: "Edit details" }), how);
        return { opener, overlay: page.getByRole("dialog", { name: "Edit details" }) };
      },
    }),
  ),
  {
    name: "search suggestions",
    path: "/home",
    kind: "list",
    leavesField: true,
    async open(page) {
      const opener = page.getByRole("combobox", { name: "Search" });
      await opener.waitFor();
      await opener.focus();
      await page.keyboard.type("to");
      return { opener, overlay: page.getByTestId("search-dropdown") };
    },
  },
  // The sidebar's library search: the field takes the place of its button, and goes by Escape or its
  // Clear search button; the focus goes to the button that is back in its place.
  ...(["Escape", "Clear search"] as const).map(
    (how): Overlay => ({
      name: `library search field, closed by ${how}`,
      path: "/home",
      kind: "popover",
      async open(page) {
        const opener = page.getByRole("button", { name: "Search in Your Library" });
        await pressOn(page, opener);
        const overlay = page.getByRole("textbox", { name: "Search in Your Library" });
        await expect.poll(() => overlay.evaluate((element) => element === document.activeElement)).toBe(true);
        await page.keyboard.type("zz");
        return { opener, overlay };
      },
      ...(how === "Clear search" && {
        close: (page: Surface) => pressOn(page, page.locator('[data-testid="library-sidebar"] button[aria-label="Clear search"]')),
      }),
    }),
  ),
  // The side panels, closed by their own close buttons with the focus in them.
  ...(
    [
      ["queue", /^Queue$/, "queue-panel", "Close queue"],
      ["Now Playing View", /^Now Playing View$/, "now-playing-panel", "Close Now Playing View"],
    ] as const
  ).map(
    ([name, toggle, panel, closeButton]): Overlay => ({
      name: `${name} side panel, closed by its ${closeButton} button`,
      path: "/home",
      kind: "panel",
      async open(page) {
        const opener = page.getByTestId("player-bar").getByRole("button", { name: toggle });
        await pressOn(page, opener);
        return { opener, overlay: page.getByTestId(panel) };
      },
      close: (page) => pressOn(page, page.getByTestId(panel).getByRole("button", { name: closeButton })),
    }),
  ),
  // The mini player takes the whole window: the focus goes into it, and back out to what had it.
  {
    name: "mini player, left by Back to the full app",
    path: "/home",
    kind: "popover",
    async open(page) {
      const opener = page.getByRole("button", { name: "Open mini player" });
      await pressOn(page, opener);
      return { opener, overlay: page.getByTestId("mini-player") };
    },
    close: (page) => pressOn(page, page.getByTestId("mini-player").getByRole("button", { name: "Back to the full app" })),
  },
  {
    // The full-screen player under it is out of sight, neither modal nor holding the focus, and back after
    // it; Escape in the mini player has no layer to close, and leaves that one alone.
    name: "mini player entered from the full-screen player, Escape there, left by its shortcut",
    path: "/home",
    kind: "popover",
    below: (page) => page.getByRole("dialog", { name: "Now playing" }),
    async open(page) {
      await pressOn(page, page.getByRole("button", { name: "Full screen view" }));
      const opener = page.getByRole("dialog", { name: "Now playing" }).getByRole("button", { name: "Close player" });
      await pressOn(page, opener, "Control+Shift+M");
      return { opener, overlay: page.getByTestId("mini-player") };
    },
    async close(page) {
      await page.keyboard.press("Escape");
      await page.keyboard.press("Control+Shift+M");
    },
  },
];

/** Opens the row's overlay and walks it: focus in, Tab kept inside a modal, Escape, focus back. */
export async function checkOverlay(page: Surface, entry: Overlay): Promise<void> {
  const { opener, overlay } = await entry.open(page);
  await overlay.waitFor({ timeout: 10_000 });
  if (entry.kind === "list" || entry.kind === "panel") {
    expect(await opener.evaluate((element) => element === document.activeElement)).toBe(true);
    if (entry.kind === "list") expect(await opener.getAttribute("aria-expanded")).toBe("true");
  } else {
    await expect.poll(() => focusIn(overlay), { message: "focus moves in" }).toBe(true);
  }
  if (entry.kind === "modal") {
    for (let i = 0; i < 15; i += 1) {
      await page.keyboard.press(i % 4 === 3 ? "Shift+Tab" : "Tab");
      expect(await focusIn(overlay), `Tab ${i} stays inside`).toBe(true);
    }
  }
  if (entry.close) await entry.close(page);
  else await page.keyboard.press("Escape");
  await overlay.waitFor({ state: "detached" });
  if (entry.below) expect(await entry.below(page).isVisible(), "the layer below stays").toBe(true);
  const focusBack = () => opener.evaluate((element) => element === document.activeElement);
  await expect.poll(focusBack, { message: "focus is back" }).toBe(!entry.leavesField);
}

/** The row's check as the table gives it: a row with a known fault must fail at the focus's return. */
export async function checkRow(page: Surface, entry: Overlay): Promise<void> {
  if (!entry.knownFault) {
    await checkOverlay(page, entry);
    return;
  }
  const error = await checkOverlay(page, entry).then(
    () => null,
    (e: unknown) => e,
  );
  if (error === null) throw new Error(`"${entry.name}" passes now: take its knownFault mark away`);
  expect(String(error), `known fault: ${entry.knownFault}`).toContain("focus is back");
}
