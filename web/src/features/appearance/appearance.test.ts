// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appearanceEffects, applyAppearance, resetAppearance } from "./apply";
import { accentRgb, DEFAULT_APPEARANCE, sanitizeAppearance, type AppearanceSettings } from "./settings";
import { createSyncedSettings, type Envelope } from "./synced-settings";

describe("sanitizeAppearance", () => {
  it("gives the defaults for anything but an object", () => {
    for (const value of [null, undefined, "dark", 3, [], true]) expect(sanitizeAppearance(value)).toEqual(DEFAULT_APPEARANCE);
  });

  it.each<[string, Record<string, unknown>, Partial<AppearanceSettings>]>([
    ["capital hex accent is stored lower-case", { accent: "#1ED7AA" }, { accent: "#1ed7aa" }],
    ["five-digit hex accent falls back", { accent: "#12345" }, { accent: "green" }],
    ["unknown palette id falls back", { accent: "purple" }, { accent: "green" }],
    ["palette id kept", { accent: "gold" }, { accent: "gold" }],
    ["blur above range is clamped", { backgroundBlur: 95 }, { backgroundBlur: 80 }],
    ["dim as text is read and rounded", { backgroundDim: "0.333" }, { backgroundDim: 0.33 }],
    ["negative glass is clamped", { glassIntensity: -1 }, { glassIntensity: 0 }],
    ["non-finite number falls back", { backgroundBlur: "lots" }, { backgroundBlur: 40 }],
    ["empty text is not zero", { backgroundDim: " " }, { backgroundDim: 0.45 }],
    ["unknown mode falls back", { mode: "sepia" }, { mode: "dark" }],
    ["unknown gradient falls back", { gradientId: "rainbow" }, { gradientId: "aurora" }],
    ["unknown card style falls back", { cardStyle: "paper" }, { cardStyle: "glass" }],
    [
      "image on another http host becomes artwork without a URL",
      { background: "image", backgroundImageUrl: "http://example.com/a.png" },
      { background: "artwork", backgroundImageUrl: null },
    ],
    [
      "image with an https URL is kept",
      { background: "image", backgroundImageUrl: "https://cdn.example/a.png" },
      { background: "image", backgroundImageUrl: "https://cdn.example/a.png" },
    ],
    [
      "http on localhost is allowed",
      { background: "image", backgroundImageUrl: "http://127.0.0.1:4000/a.png" },
      { background: "image", backgroundImageUrl: "http://127.0.0.1:4000/a.png" },
    ],
    [
      "a URL with credentials is dropped",
      { background: "image", backgroundImageUrl: "https://user:pw@cdn.example/a.png" },
      { background: "artwork", backgroundImageUrl: null },
    ],
    [
      "an over-long URL is dropped",
      { backgroundImageUrl: `https://cdn.example/${"a".repeat(2_040)}` },
      { backgroundImageUrl: null },
    ],
  ])("%s", (_name, input, expected) => {
    expect(sanitizeAppearance({ ...DEFAULT_APPEARANCE, ...input })).toEqual({ ...DEFAULT_APPEARANCE, ...expected });
  });

  it("keeps good fields when others are damaged", () => {
    expect(sanitizeAppearance({ mode: "light", accent: 7, backgroundBlur: 12.345 })).toEqual({
      ...DEFAULT_APPEARANCE,
      mode: "light",
      backgroundBlur: 12.35,
    });
  });
});

describe("document effects", () => {
  afterEach(() => resetAppearance());

  // Text on the accent is black or white, whichever reads better: the light theme's darker
  // green takes white, a light accent takes black in either theme.
  it.each([
    ["green", false, "30 215 96", "0 0 0"],
    ["green", true, "19 133 60", "255 255 255"],
    ["violet", false, "167 139 250", "0 0 0"],
    ["gold", true, "155 126 13", "0 0 0"],
    ["#0a141e", false, "10 20 30", "255 255 255"],
    ["#0A141E", true, "6 12 19", "255 255 255"],
    ["#ffffff", true, "158 158 158", "0 0 0"],
    ["nonsense", false, "30 215 96", "0 0 0"],
  ])("accent %s (light %s) writes %s with text %s on it", (accent, light, triple, onAccent) => {
    const effects = appearanceEffects({ ...DEFAULT_APPEARANCE, accent, mode: light ? "light" : "dark" }, false);
    expect(effects["--qvn-accent"]).toBe(triple);
    expect(effects["--qvn-accent-bright"]).toBe(triple);
    expect(effects["--qvn-on-accent"]).toBe(onAccent);
  });

  it.each([
    ["violet", "light"],
    ["violet", "dark"],
    ["gold", "light"],
  ] as const)("on artwork the %s accent keeps its dark-theme colour in the %s theme", (accent, mode) => {
    const dark = appearanceEffects({ ...DEFAULT_APPEARANCE, accent, mode: "dark" }, false);
    const effects = appearanceEffects({ ...DEFAULT_APPEARANCE, accent, mode }, false);
    expect(effects["--qvn-accent-media"]).toBe(dark["--qvn-accent"]);
    expect(effects["--qvn-on-accent-media"]).toBe(dark["--qvn-on-accent"]);
  });

  it.each([
    [0, "0.86", "6px"],
    [0.6, "0.5", "17px"],
    [1, "0.26", "24px"],
  ])("glass %s gives alpha %s and blur %s", (glassIntensity, alpha, blur) => {
    const effects = appearanceEffects({ ...DEFAULT_APPEARANCE, glassIntensity }, false);
    expect(effects["--glass-alpha"]).toBe(alpha);
    expect(effects["--glass-blur"]).toBe(blur);
  });

  it("resolves 'system' from the desktop's preference and writes every attribute", () => {
    const root = document.documentElement;
    const settings: AppearanceSettings = { ...DEFAULT_APPEARANCE, mode: "system", cardStyle: "outline", backgroundDim: 0.3 };
    applyAppearance(settings, false);
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(root.style.getPropertyValue("--qvn-accent")).toBe("30 215 96");
    applyAppearance(settings, true);
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(root.style.getPropertyValue("--qvn-accent")).toBe("19 133 60");
    expect(root.getAttribute("data-cards")).toBe("outline");
    expect(root.getAttribute("data-player")).toBe("floating");
    expect(root.getAttribute("data-background")).toBe("artwork");
    expect(root.style.getPropertyValue("--backdrop-blur")).toBe("40px");
    expect(root.style.getPropertyValue("--backdrop-dim")).toBe("0.3");
    resetAppearance();
    expect(root.getAttributeNames().filter((n) => n.startsWith("data-"))).toEqual([]);
    expect(root.getAttribute("style") ?? "").toBe("");
  });

  it("maps accents to triples", () => {
    expect(accentRgb("teal")).toEqual([45, 212, 191]);
    expect(accentRgb("#ffffff")).toEqual([255, 255, 255]);
  });
});

describe("createSyncedSettings", () => {
  let local: unknown;
  let saves: Envelope<AppearanceSettings>[];
  let accept: boolean;
  let clock: number;

  beforeEach(() => {
    vi.useFakeTimers();
    local = null;
    saves = [];
    accept = true;
    clock = 1_000_000;
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function make() {
    return createSyncedSettings<AppearanceSettings>({
      sanitize: sanitizeAppearance,
      defaults: () => ({ ...DEFAULT_APPEARANCE }),
      readLocal: () => local,
      writeLocal: (envelope) => {
        local = JSON.parse(JSON.stringify(envelope));
      },
      save: async (envelope) => {
        saves.push(envelope);
        return accept;
      },
      now: () => clock,
    });
  }

  it("takes the account's copy on a device without one, and saves nothing", async () => {
    const s = make();
    s.hydrate({ value: { accent: "violet" }, updatedAt: 500 });
    expect(s.getState()).toMatchObject({ hydrated: true, saving: "idle", updatedAt: 500 });
    expect(s.getState().value.accent).toBe("violet");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(saves).toEqual([]);
    expect(local).toBeNull();
  });

  it("keeps the device's newer copy, stamps it anew and uploads it once", async () => {
    local = { value: { accent: "pink" }, updatedAt: 900 };
    const s = make();
    s.hydrate({ value: { accent: "violet" }, updatedAt: 800 });
    expect(s.getState()).toMatchObject({ updatedAt: clock, saving: "saving" });
    expect(s.getState().value.accent).toBe("pink");
    expect(local).toMatchObject({ updatedAt: clock });
    await vi.advanceTimersByTimeAsync(999);
    expect(saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toEqual([{ value: expect.objectContaining({ accent: "pink" }), updatedAt: clock }]);
    expect(s.getState().saving).toBe("saved");
  });

  it("prefers the account's copy on a tie, and the defaults when neither exists", () => {
    local = { value: { accent: "pink" }, updatedAt: 700 };
    const s = make();
    s.hydrate({ value: { accent: "violet" }, updatedAt: 700 });
    expect(s.getState().value.accent).toBe("violet");
    const t = make();
    local = "damaged";
    t.hydrate(undefined);
    expect(t.getState()).toMatchObject({ value: DEFAULT_APPEARANCE, updatedAt: 0, hydrated: true });
  });

  it("writes the device at once and sends one save a second after the last of quick changes", async () => {
    const s = make();
    s.hydrate(undefined);
    for (let blur = 10; blur <= 50; blur += 10) {
      clock += 100;
      s.update({ backgroundBlur: blur });
      expect(local).toMatchObject({ value: { backgroundBlur: blur } });
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(700);
    expect(saves).toHaveLength(1);
    expect(saves[0]?.value.backgroundBlur).toBe(50);
  });

  it("changes before hydration are kept on the device but not saved", async () => {
    const s = make();
    s.update({ accent: "red" });
    expect(s.getState().saving).toBe("idle");
    await vi.advanceTimersByTimeAsync(2_000);
    expect(saves).toEqual([]);
    expect(local).toMatchObject({ value: { accent: "red" } });
  });

  it("reports a refused save, retries only then, and a later change saves again", async () => {
    accept = false;
    const s = make();
    s.hydrate(undefined);
    s.retrySave();
    expect(s.getState().saving).toBe("idle");
    s.update({ mode: "light" });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(s.getState().saving).toBe("failed");
    accept = true;
    s.retrySave();
    expect(s.getState().saving).toBe("saving");
    await vi.advanceTimersByTimeAsync(1_000);
    expect(s.getState().saving).toBe("saved");
    expect(saves).toHaveLength(2);
  });

  it("counts a throwing save as failed", async () => {
    const s = createSyncedSettings<AppearanceSettings>({
      sanitize: sanitizeAppearance,
      defaults: () => ({ ...DEFAULT_APPEARANCE }),
      readLocal: () => {
        throw new Error("storage disabled");
      },
      writeLocal: () => {
        throw new Error("quota");
      },
      save: () => Promise.reject(new Error("offline")),
    });
    s.hydrate(undefined);
    s.update({ accent: "blue" });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(s.getState()).toMatchObject({ saving: "failed", value: expect.objectContaining({ accent: "blue" }) });
  });

  it("reset commits the defaults; clear cancels a pending save and forgets everything", async () => {
    const s = make();
    s.hydrate({ value: { accent: "violet" }, updatedAt: 5 });
    s.reset();
    expect(s.getState().value).toEqual(DEFAULT_APPEARANCE);
    s.clear();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(saves).toEqual([]);
    expect(s.getState()).toEqual({ value: DEFAULT_APPEARANCE, updatedAt: 0, hydrated: false, saving: "idle" });
  });
});
