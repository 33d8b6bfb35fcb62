// The tab lists of the keyboard table: each list is one Tab stop (the chosen tab), the arrow keys move
// between its tabs and wrap, Home and End go to the first and the last, and one panel is named by the
// chosen tab. Written against `Surface` (overlays.ts), so the rows run in headless Chromium
// (keyboard-overlays.test.ts) and in the real window with real key presses (tests/window/).

import { expect } from "vitest";
import type { Surface, Target } from "./overlays";

export interface TabListRow {
  name: string;
  path: string;
  /** Opens what holds the list when the page does not show it at once. */
  open?: (page: Surface) => Promise<void>;
  /** The list's accessible name. */
  list: string;
  /** The arrow keys only move the focus, and Enter chooses (a tab whose choice loads a period). */
  manual?: boolean;
  /** Whether choosing a tab changes the address. */
  changesAddress: boolean;
}

export const TAB_LISTS: TabListRow[] = [
  { name: "account settings", path: "/account", list: "Account settings", changesAddress: false },
  { name: "library smart folders", path: "/library", list: "Group playlists by", changesAddress: false },
  { name: "time machine period", path: "/time-machine", list: "Period", manual: true, changesAddress: true },
  {
    name: "playlist insights dialog",
    path: "/library",
    list: "Insights",
    changesAddress: false,
    async open(page) {
      const link = page.locator('a[href^="/playlist/"]').first();
      await link.waitFor({ timeout: 20_000 });
      await link.evaluate((element) => (element as HTMLElement).click());
      const opener = page.getByRole("button", { name: /^More options for/ }).first();
      await opener.waitFor({ timeout: 20_000 });
      await opener.focus();
      await page.keyboard.press("Enter");
      const item = page.getByRole("menuitem", { name: "Health, versions & activity" });
      await item.waitFor({ timeout: 20_000 });
      await item.focus();
      await page.keyboard.press("Enter");
    },
  },
];

interface ListState {
  /** Index of the tab that holds the focus, -1 for none; -2 when the focus is elsewhere in the list. */
  focused: number;
  selected: number;
  count: number;
  /** Names of the tabs that the panel's aria-labelledby points at (one panel, named by the chosen tab). */
  panelNames: string[];
  address: string;
}

function listState(list: Target): Promise<ListState> {
  return list.evaluate((element) => {
    const tabs = [...element.querySelectorAll('[role="tab"]')];
    const panels = [...document.querySelectorAll('[role="tabpanel"]')].filter((panel) =>
      tabs.some((tab) => tab.id !== "" && tab.id === panel.getAttribute("aria-labelledby")),
    );
    const active = document.activeElement;
    const at = active === null ? -1 : tabs.indexOf(active);
    return {
      focused: at >= 0 ? at : element.contains(active) ? -2 : -1,
      selected: tabs.findIndex((tab) => tab.getAttribute("aria-selected") === "true"),
      count: tabs.length,
      panelNames: panels.map((panel) => document.getElementById(panel.getAttribute("aria-labelledby") ?? "")?.textContent ?? ""),
      address: location.pathname + location.search,
    };
  });
}

export async function checkTabList(page: Surface, row: TabListRow): Promise<void> {
  await row.open?.(page);
  const list = page.getByRole("tablist", { name: row.list });
  await list.waitFor({ timeout: 20_000 });
  const state = () => listState(list);
  const start = await state();
  expect(start.count, "tabs in the list").toBeGreaterThan(2);
  const last = start.count - 1;
  const first = start.selected;
  expect(first, "a tab is chosen").toBeGreaterThanOrEqual(0);

  // One Tab stop: Shift+Tab from the chosen tab leaves the list, Tab comes back to the chosen tab.
  await list.getByRole("tab").nth(first).focus();
  await page.keyboard.press("Shift+Tab");
  await expect.poll(async () => (await state()).focused, { message: "Shift+Tab leaves the list" }).toBe(-1);
  await page.keyboard.press("Tab");
  await expect.poll(async () => (await state()).focused, { message: "Tab comes back to the chosen tab" }).toBe(first);

  // The arrows, Home and End move the focus; each tab reached is chosen, or only on Enter.
  const choose = async (index: number) => {
    await expect.poll(async () => (await state()).focused).toBe(index);
    if (row.manual) {
      expect((await state()).selected, "an arrow only moves the focus").not.toBe(index);
      await page.keyboard.press("Enter");
    }
    await expect.poll(async () => (await state()).selected, { message: "the tab reached is chosen" }).toBe(index);
  };
  const next = (first + 1) % start.count;
  await page.keyboard.press("ArrowRight");
  await choose(next);
  await page.keyboard.press(next === last ? "Home" : "End");
  await choose(next === last ? 0 : last);
  await page.keyboard.press(next === last ? "ArrowLeft" : "Home");
  await choose(next === last ? last : 0);
  await page.keyboard.press(next === last ? "ArrowRight" : "ArrowLeft");
  await choose(next === last ? 0 : last);

  // One panel, named by the chosen tab; Tab from the tabs goes on into the page.
  const end = await state();
  expect(end.panelNames.length, "one panel named by a tab").toBe(1);
  const chosenName = await list.getByRole("tab").nth(end.selected).evaluate((element) => element.textContent ?? "");
  expect(end.panelNames[0]).toBe(chosenName);
  if (row.changesAddress) expect(end.address, "the choice is in the address").not.toBe(start.address);
  else expect(end.address, "choosing a tab leaves the address as it is").toBe(start.address);
  await page.keyboard.press("Tab");
  await expect.poll(async () => (await state()).focused, { message: "Tab leaves the list" }).toBe(-1);
}
