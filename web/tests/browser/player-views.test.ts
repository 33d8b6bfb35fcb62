// The player's secondary views in headless Chromium against the fake service:
// the full-screen player (window fullscreen, focus, Escape order, menus), the
// lyrics (active line, seek by line, following), the equaliser's edge cases
// and the mini player. Playback state is set on the store directly, so no
// audio runs and positions stay where the test puts them.

import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import type { Track } from "../../src/api/contracts";
import { desktopPerTest, signedIn } from "./desktop";
import { settled } from "./browser";

const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

/** The "Short Tones" EP's tracks by title prefix ("Tone 1" …). */
async function tones(page: Page): Promise<Record<string, Track>> {
  return page.evaluate(async () => {
    const { endpoints } = window.__QUORVANE_TEST__!;
    const artist = await endpoints.fetchArtistDetail("qatestsignals");
    if (!artist.ok) throw new Error("no tone artist");
    const album = await endpoints.fetchAlbumDetail(artist.value.albums[0]!.id);
    if (!album.ok) throw new Error("no tone album");
    const byName: Record<string, Track> = {};
    for (const track of (album.value as unknown as { tracks: Track[] }).tracks) byName[track.title.slice(0, 6)] = track;
    return byName;
  });
}

/** Puts a track into the store as loaded and paused at `progressMs` (nothing is played). */
async function load(page: Page, track: Track | null, progressMs = 0, durationMs = track?.durationMs ?? 0, next?: Track) {
  await page.evaluate(
    ([given, progress, duration, following]) => {
      const items = [given, following]
        .filter((t): t is Track => t !== null)
        .map((t, i) => ({ uid: `q${i}`, track: t, addedByUserId: null, source: "user" }));
      window.__QUORVANE_TEST__!.player.setState({
        nowPlaying: given,
        queue: items,
        queueIndex: given ? 0 : -1,
        progress,
        duration,
        status: given ? "paused" : "idle",
        isPlaying: false,
      });
    },
    [track, progressMs, durationMs, next ?? null] as const,
  );
}

const playerState = <T>(page: Page, pick: string) =>
  page.evaluate((key) => (window.__QUORVANE_TEST__!.player.getState() as unknown as Record<string, T>)[key], pick);

async function openFullScreen(page: Page) {
  await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().toggleFullScreen());
  const dialog = page.getByRole("dialog", { name: "Now playing" });
  await dialog.waitFor();
  return dialog;
}

const focusedInside = (page: Page, testId: string) =>
  page.evaluate((id) => document.querySelector(`[data-testid="${id}"]`)?.contains(document.activeElement) ?? false, testId);

describe("the full-screen player", () => {
  it("enters window fullscreen, keeps Tab inside, closes the queue panel first and leaves window fullscreen on the second Escape", async () => {
    const { page, bridge } = await openSignedIn();
    await load(page, (await tones(page))["Tone 1"]!);
    const opener = page.getByRole("button", { name: "Account menu" });
    await opener.focus();
    await openFullScreen(page);
    await expect.poll(() => bridge.window.fullscreen).toBe(true);
    expect(await focusedInside(page, "full-screen-player")).toBe(true);
    for (let i = 0; i < 25; i++) {
      await page.keyboard.press(i % 3 === 0 ? "Shift+Tab" : "Tab");
      expect(await focusedInside(page, "full-screen-player")).toBe(true);
    }

    await page.getByRole("button", { name: "Queue", exact: true }).click();
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.ui.getState().queuePanelOpen)).toBe(true);
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.ui.getState().queuePanelOpen)).toBe(false);
    expect(await page.getByRole("dialog", { name: "Now playing" }).isVisible()).toBe(true);
    expect(bridge.window.fullscreen).toBe(true);

    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Now playing" }).waitFor({ state: "detached" });
    await expect.poll(() => bridge.window.fullscreen).toBe(false);
    expect(await playerState(page, "isFullScreen")).toBe(false);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Account menu");
  });

  it("holds the frame's playing bars still while it lies over them, and they move again once it closes", async () => {
    const { page } = await openSignedIn();
    const grid = page.getByRole("list", { name: "Recently played" });
    const href = await grid.getByRole("link").first().getAttribute("href");
    const trackId = decodeURIComponent(href?.split("/").pop() ?? "");
    // The tile's song as playing, in the store only: no sound is needed for its bars.
    await page.evaluate(async (id) => {
      const detail = await window.__QUORVANE_TEST__!.endpoints.fetchTrackDetail(id);
      if (!detail.ok) throw new Error(`no track ${id}`);
      const track = detail.value.track;
      window.__QUORVANE_TEST__!.player.setState({
        nowPlaying: track,
        queue: [{ uid: "q0", track, addedByUserId: null, source: "user" }],
        queueIndex: 0,
        duration: track.durationMs,
        status: "playing",
        isPlaying: true,
      });
    }, trackId);
    // Found by their place, not their role: the open view hides the frame from the accessibility tree.
    const bars = page.locator('ul[aria-label="Recently played"] [data-testid="playing-bars"] .qvn-playing-bar');
    const motion = () => bars.evaluateAll((all) => all.map((bar) => getComputedStyle(bar).animationPlayState));
    await expect.poll(motion).toEqual(["running", "running", "running"]);

    await openFullScreen(page);
    // Unseen under the view, their steps would still have the whole window drawn again.
    await expect.poll(motion).toEqual(["paused", "paused", "paused"]);

    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Now playing" }).waitFor({ state: "detached" });
    await expect.poll(motion).toEqual(["running", "running", "running"]);
  });

  it("More options: only the equaliser without a track; the full menu with one; Escape closes the menu, then the equaliser, not the view", async () => {
    const { page, bridge } = await openSignedIn();
    const view = await openFullScreen(page);
    await view.getByText("Nothing playing").waitFor();
    // Pressed once the page has settled: the view then scrolls a little as the menu takes the focus, which
    // once closed the menu as it opened.
    await settled(page);
    await page.getByRole("button", { name: "More options" }).click();
    await expect.poll(() => page.getByTestId("context-menu").getByRole("menuitem").allTextContents()).toEqual(["Equalizer & sound"]);
    await page.keyboard.press("Escape");
    await page.getByTestId("context-menu").waitFor({ state: "detached" });
    expect(await page.getByRole("dialog", { name: "Now playing" }).isVisible()).toBe(true);

    const tracks = await tones(page);
    await load(page, tracks["Tone 1"]!);
    await page.getByRole("button", { name: "More options" }).click();
    const menu = page.getByTestId("context-menu");
    await expect.poll(() => menu.getByRole("menuitem").allTextContents()).toEqual([
      "Add to queue",
      "View artist",
      "Equalizer & sound",
      "Copy song link",
      "Exit full screen",
    ]);
    expect(await menu.getByRole("separator").count()).toBe(2);
    await menu.getByRole("menuitem", { name: "Equalizer & sound" }).click();
    const equalizer = page.getByRole("dialog", { name: "Equalizer & sound" });
    await equalizer.waitFor();
    await page.keyboard.press("Escape");
    await equalizer.waitFor({ state: "detached" });
    expect(await page.getByRole("dialog", { name: "Now playing" }).isVisible()).toBe(true);
    expect(bridge.window.fullscreen).toBe(true);

    await page.getByRole("button", { name: "More options" }).click();
    await page.getByTestId("context-menu").getByRole("menuitem", { name: "Add to queue" }).click();
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().queue.length)).toBe(2);
  });

  it("More options pressed as the view slides in: the menu opens inside the window and takes a pointer click", async () => {
    const { page } = await openSignedIn();
    // Pressed in the task that draws the view, before its slide has moved it: the button is still below
    // the window then, and the view moving under the menu is at its farthest.
    await page.evaluate(
      () =>
        new Promise<void>((resolve) => {
          const press = () => {
            const button = document.querySelector<HTMLElement>('[data-testid="full-screen-player"] [aria-label="More options"]');
            button?.click();
            return button !== null;
          };
          const watch = new MutationObserver(() => {
            if (!press()) return;
            watch.disconnect();
            resolve();
          });
          watch.observe(document.body, { childList: true, subtree: true });
          window.__QUORVANE_TEST__!.player.getState().toggleFullScreen();
        }),
    );
    const view = page.getByTestId("full-screen-player");
    await expect.poll(() => view.evaluate((element) => getComputedStyle(element).transform), { message: "the view in place" }).toBe("none");
    const item = page.getByTestId("context-menu").getByRole("menuitem", { name: "Equalizer & sound" });
    const box = await item.boundingBox();
    const viewport = page.viewportSize()!;
    expect(box, "the menu is open").not.toBeNull();
    expect([box!.y >= 0, box!.y + box!.height <= viewport.height], "the item inside the window").toEqual([true, true]);
    await item.click();
    await page.getByRole("dialog", { name: "Equalizer & sound" }).waitFor();
  });

  it("the artist side shows the artist, the next item and similar songs; View artist closes the view on the artist's page", async () => {
    const { page, bridge } = await openSignedIn();
    const tracks = await tones(page);
    await load(page, tracks["Tone 1"]!, 0, 8000, tracks["Tone 2"]);
    await openFullScreen(page);
    const side = page.getByRole("complementary", { name: "About the artist" });
    await side.getByRole("button", { name: "Test Signals 1,200 monthly listeners" }).waitFor();
    await side.getByText(tracks["Tone 2"]!.title).waitFor();
    await side.getByRole("heading", { name: "Similar Songs" }).waitFor();
    await expect.poll(() => side.getByRole("button", { name: /^Play / }).count()).toBeGreaterThan(0);

    await page.getByRole("button", { name: "More options" }).click();
    await page.getByTestId("context-menu").getByRole("menuitem", { name: "View artist" }).click();
    await page.getByRole("dialog", { name: "Now playing" }).waitFor({ state: "detached" });
    expect(new URL(page.url()).pathname).toBe("/artist/qatestsignals");
    await expect.poll(() => bridge.window.fullscreen).toBe(false);
  });
});

describe("the lyrics view", () => {
  it("lyrics that cannot seek are one Tab stop for scrolling, and show the focus ring there", async () => {
    const { page } = await openSignedIn();
    await load(page, (await tones(page))["Tone 1"]!, 1800);
    await openFullScreen(page);
    await page.getByRole("button", { name: "Lyrics", exact: true }).click();
    const region = page.getByRole("region", { name: "Lyrics" });
    await region.getByRole("button", { name: "Last line at six" }).waitFor();
    await page.evaluate(() => window.__QUORVANE_TEST__!.player.setState({ status: "loading" }));
    await region.getByText("Last line at six").and(page.locator("p")).waitFor();
    await page.getByRole("button", { name: "Exit full screen" }).focus();
    await page.keyboard.press("Tab");
    expect(await region.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await region.evaluate((element) => getComputedStyle(element).outlineStyle)).not.toBe("none");
  });

  it("lights the line due within 250 ms, skips untimed lines, seeks by line and follows again at once after a scroll", async () => {
    const { page } = await openSignedIn();
    const tracks = await tones(page);
    await load(page, tracks["Tone 1"]!, 1800);
    await openFullScreen(page);
    await page.getByRole("button", { name: "Lyrics", exact: true }).click();
    const region = page.getByRole("region", { name: "Lyrics" });
    const active = region.locator('[aria-current="true"]');
    await expect.poll(() => active.textContent()).toBe("Second line at two <b>seconds</b>");
    await load(page, tracks["Tone 1"]!, 3500);
    await expect.poll(() => active.textContent()).toBe("Second line at two <b>seconds</b>");
    await load(page, tracks["Tone 1"]!, 3800);
    await expect.poll(() => active.textContent()).toBe("Third line at four");
    expect(await region.getByText("(instrumental)").evaluate((e) => e.tagName)).toBe("P");
    expect(await page.getByRole("button", { name: "Hide lyrics" }).isVisible()).toBe(true);

    await region.hover();
    await page.mouse.wheel(0, 200);
    await expect.poll(() => region.getAttribute("data-following")).toBeNull();
    await region.getByRole("button", { name: "Last line at six" }).click();
    expect(await playerState(page, "pendingSeekMs")).toBe(6000);
    expect(await region.getAttribute("data-following")).toBe("true");
    await expect.poll(() => active.textContent()).toBe("Last line at six");
    await expect
      .poll(() =>
        region.evaluate((box) => {
          const line = box.querySelector('[aria-current="true"]')!.getBoundingClientRect().top;
          return Math.round(line - box.getBoundingClientRect().top - box.clientHeight / 3);
        }),
      )
      .toBe(0);
  });

  it.each([
    ["Tone 2", "unsynced lines are plain text in a focusable region", "Words without a clock"],
    ["Tone 3", "an answer without lines is unavailable", "Lyrics unavailable"],
  ])("%s: %s", async (name, _what, text) => {
    const { page } = await openSignedIn();
    const tracks = await tones(page);
    await load(page, tracks[name]!, 0);
    await openFullScreen(page);
    await page.getByRole("button", { name: "Lyrics", exact: true }).click();
    await page.getByText(text).waitFor();
    if (name === "Tone 2") {
      const region = page.getByRole("region", { name: "Lyrics" });
      expect(await region.getAttribute("tabindex")).toBe("0");
      expect(await region.getByRole("button").count()).toBe(0);
    }
  });
});

describe("the equaliser", () => {
  async function openEqualizer(page: Page) {
    await openFullScreen(page);
    // The menu closes when the window changes size, and entering fullscreen may still be resizing it.
    const menu = page.getByTestId("context-menu");
    for (let attempt = 1; ; attempt++) {
      if (!(await menu.isVisible())) await page.getByRole("button", { name: "More options" }).click();
      try {
        await menu.getByRole("menuitem", { name: "Equalizer & sound" }).click({ timeout: 5000 });
        break;
      } catch (error) {
        if (attempt === 4) throw error;
      }
    }
    const dialog = page.getByRole("dialog", { name: "Equalizer & sound" });
    await dialog.waitFor();
    return dialog;
  }
  const effects = (page: Page) =>
    page.evaluate(() => {
      const { effects: e } = window.__QUORVANE_TEST__!.soundSettings.getState();
      return { enabled: e.enabled, presetId: e.presetId, bassDb: e.bassDb, stereoWidth: e.stereoWidth, preampDb: e.preampDb };
    });

  it("labels the bands; Bass on a disabled equaliser turns it on as custom; double-clicks reset width and preamp", async () => {
    const { page } = await openSignedIn();
    const dialog = await openEqualizer(page);
    const bands = dialog.getByRole("group", { name: "Equalizer bands" });
    expect(await bands.getByRole("slider").evaluateAll((s) => s.map((e) => e.getAttribute("aria-label")))).toEqual(
      [32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000].map((f) => `${f} Hz band`),
    );
    expect(await bands.getByTestId("band-frequency").allTextContents()).toEqual(
      ["32", "64", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"],
    );
    expect(await effects(page)).toMatchObject({ enabled: false, presetId: "flat" });

    await dialog.getByRole("slider", { name: "Bass" }).fill("4");
    expect(await effects(page)).toMatchObject({ enabled: true, presetId: "custom", bassDb: 4 });
    await dialog.getByRole("slider", { name: "Stereo width" }).fill("1.5");
    await dialog.getByRole("slider", { name: "Stereo width" }).dblclick();
    expect(await dialog.getByRole("slider", { name: "Stereo width" }).getAttribute("aria-valuetext")).toBe("As recorded");
    await dialog.getByRole("slider", { name: "Preamp" }).fill("-6");
    await dialog.getByRole("slider", { name: "Preamp" }).dblclick();
    expect(await effects(page)).toMatchObject({ stereoWidth: 1, preampDb: 0 });
  });

  it("with 20 user presets the preset Save is disabled; a saved preset gets its delete button", async () => {
    const { page } = await openSignedIn();
    const dialog = await openEqualizer(page);
    const form = dialog.getByRole("form", { name: "New preset name" });
    await form.getByRole("textbox").fill("  Evening  ");
    await form.getByRole("button", { name: "Save" }).click();
    await dialog.getByRole("button", { name: "Delete preset Evening" }).waitFor();
    expect(await form.getByRole("textbox").inputValue()).toBe("");
    await page.evaluate(() => {
      const store = window.__QUORVANE_TEST__!.soundSettings.getState();
      for (let i = 0; i < 19; i++) store.savePreset(`Preset ${i}`);
    });
    await form.getByRole("textbox").fill("One more");
    expect(await form.getByRole("button", { name: "Save" }).isDisabled()).toBe(true);
  });

  it("normalisation off hides the target and leaves the effects off; crossfade 0 reads Off; both go to the account", async () => {
    const { page } = await openSignedIn();
    const patches: unknown[] = [];
    page.on("request", (request) => {
      if (request.method() === "PATCH" && new URL(request.url()).pathname === "/api/v1/me") patches.push(request.postDataJSON());
    });
    await page.evaluate(() => window.__QUORVANE_TEST__!.player.setState({ volumeNormalization: true, crossfadeDurationMs: 6000 }));
    const dialog = await openEqualizer(page);
    await dialog.getByRole("radiogroup", { name: "Normalization target" }).waitFor();
    await dialog.getByRole("switch", { name: "Volume normalization" }).click();
    await dialog.getByRole("radiogroup", { name: "Normalization target" }).waitFor({ state: "detached" });
    expect(await effects(page)).toMatchObject({ enabled: false });
    expect(await playerState(page, "volumeNormalization")).toBe(false);

    await dialog.getByRole("slider", { name: "Crossfade" }).fill("0");
    expect(await dialog.getByRole("slider", { name: "Crossfade" }).getAttribute("aria-valuetext")).toBe("Off");
    expect(await playerState(page, "crossfadeDurationMs")).toBe(0);
    await expect.poll(() => patches).toEqual([{ volumeNormalization: false }, { crossfadeSeconds: 0 }]);
  });
});

describe("the mini player", () => {
  it("shows what plays, seeks by a click on the bar and does nothing without a duration", async () => {
    const { page } = await openSignedIn();
    await page.evaluate(() => window.__QUORVANE_TEST__!.toggleMiniPlayer());
    const mini = page.getByTestId("mini-player");
    await mini.getByText("Nothing playing").waitFor();
    await mini.getByText("Pick something in the full app").waitFor();

    const tracks = await tones(page);
    const tone = tracks["Tone 4"]!;
    await load(page, tone, 0);
    await mini.getByText(tone.title).waitFor();
    const bar = mini.getByRole("slider", { name: "Seek" });
    const box = (await bar.boundingBox())!;
    // Every seek asked of the store, whether the element applies it at once or once it has loaded.
    await page.evaluate(() => {
      const seeks: number[] = [];
      (window as unknown as { seeks: number[] }).seeks = seeks;
      window.__QUORVANE_TEST__!.player.subscribe((state) => {
        if (state.pendingSeekMs !== null && seeks.at(-1) !== state.pendingSeekMs) seeks.push(state.pendingSeekMs);
      });
    });
    const seeks = () => page.evaluate(() => (window as unknown as { seeks: number[] }).seeks);
    await page.mouse.click(box.x + box.width * 0.25, box.y + box.height / 2);
    await expect.poll(seeks).toEqual([tone.durationMs / 4]);

    // Without a known length a click does nothing. The element may still be loading and report its length:
    // hold the length at 0 so only the view's rule is under test.
    await page.evaluate(() => {
      const player = window.__QUORVANE_TEST__!.player;
      player.setState({ duration: 0, pendingSeekMs: null });
      player.subscribe((state) => {
        if (state.duration !== 0) player.setState({ duration: 0 });
      });
    });
    await page.mouse.click(box.x + box.width * 0.5, box.y + box.height / 2);
    await settled(page);
    expect(await seeks()).toEqual([tone.durationMs / 4]);

    await mini.getByRole("button", { name: "Volume" }).click();
    await mini.getByRole("slider", { name: "Volume level" }).fill("0.3");
    expect(await playerState(page, "volume")).toBe(0.3);
    await mini.getByTestId("mini-volume").hover();
    await mini.getByText(tone.title).hover();
    await mini.getByRole("slider", { name: "Volume level" }).waitFor({ state: "detached" });
  });
});

describe("the like buttons of the player's views", () => {
  it.each([
    ["the player bar", "player-bar", /^Save to your library$/, async (_page: Page) => {}],
    ["the Now Playing View", "now-playing-panel", /Liked Songs$/, (page: Page) => page.getByRole("button", { name: /^Now Playing View$/ }).click()],
    ["the mini player", "mini-player", /Liked Songs$/, (page: Page) => page.evaluate(() => window.__QUORVANE_TEST__!.toggleMiniPlayer())],
  ] as const)("in %s, pressed from the keyboard, keeps the focus while its like runs", async (_place, scope, name, show) => {
    const { page } = await openSignedIn();
    const { "Tone 1": track } = await tones(page);
    await load(page, track!);
    await show(page);
    const like = page.getByTestId(scope).getByRole("button", { name });
    await expect.poll(() => like.isEnabled(), { timeout: 20_000 }).toBe(true);
    const before = await like.getAttribute("aria-pressed");
    await like.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => like.getAttribute("aria-pressed")).not.toBe(before);
    await expect.poll(() => like.getAttribute("aria-disabled")).toBeNull();
    await settled(page);
    expect(await like.evaluate((element) => element === document.activeElement)).toBe(true);
  });

  it.each([
    ["the player bar", "player-bar", /^Save to your library$/, async (_page: Page) => {}],
    ["the Now Playing View", "now-playing-panel", /Liked Songs$/, (page: Page) => page.getByRole("button", { name: /^Now Playing View$/ }).click()],
  ] as const)("in %s keeps the focus while the next song's like is looked up", async (_place, scope, name, show) => {
    const { page } = await openSignedIn();
    const { "Tone 1": first, "Tone 2": second } = await tones(page);
    await load(page, first!, 0, first!.durationMs, second!);
    await show(page);
    const like = page.getByTestId(scope).getByRole("button", { name });
    await expect.poll(() => like.isEnabled(), { timeout: 20_000 }).toBe(true);
    await expect.poll(() => like.getAttribute("aria-disabled")).toBeNull();
    await like.focus();
    // The next song shows; its liked state is not known yet.
    await page.evaluate((next) => window.__QUORVANE_TEST__!.player.setState({ nowPlaying: next, queueIndex: 1 }), second!);
    await expect.poll(() => like.getAttribute("aria-disabled")).toBeNull();
    await settled(page);
    expect(await like.evaluate((element) => element === document.activeElement)).toBe(true);
  });
});
