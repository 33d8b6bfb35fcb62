import { describe, expect, it } from "vitest";
import {
  DEFAULT_VIEW,
  buildHeightField,
  buildLandscapeModel,
  genreColour,
  paintLandscape,
  projectLandscape,
  turnView,
  type LandscapeContext,
  type LandscapeMonth,
} from "./model";
import { recordingContext } from "../test/recordingContext";

const month = (periodKey: string, genres: Record<string, number>): LandscapeMonth => ({
  periodKey,
  genres: Object.entries(genres).map(([slug, share]) => ({ slug, name: slug.toUpperCase(), share })),
});

const monthKeys = (count: number) =>
  Array.from({ length: count }, (_, i) => `${2024 + Math.floor(i / 12)}-${String((i % 12) + 1).padStart(2, "0")}`);

describe("buildLandscapeModel", () => {
  it("keeps the eight largest genres by summed share, the largest in the middle", () => {
    const shares = { a: 0.5, b: 0.4, c: 0.3, d: 0.2 };
    const months = Array.from({ length: 10 }, (_, i) => month(`2024-${String(i + 1).padStart(2, "0")}`, shares));
    expect(buildLandscapeModel(months).genres.map((g) => g.slug)).toEqual(["d", "b", "a", "c"]);

    const ten = Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`g${i}`, (10 - i) / 100]));
    const model = buildLandscapeModel([month("2024-01", ten)]);
    expect(model.genres).toHaveLength(8);
    expect(model.genres.map((g) => g.slug)).not.toContain("g8");
    expect(model.genres.map((g) => g.slug)).not.toContain("g9");
  });

  it("keeps the order of first meeting for ties, and a later month's name wins", () => {
    const model = buildLandscapeModel([
      { periodKey: "2024-01", genres: [{ slug: "x", name: "Old", share: 0.2 }] },
      { periodKey: "2024-02", genres: [{ slug: "y", name: "Y", share: 0.2 }, { slug: "x", name: "New", share: 0 }] },
    ]);
    expect(model.genres.map((g) => [g.slug, g.name])).toEqual([
      ["y", "Y"],
      ["x", "New"],
    ]);
    expect(model.heights).toEqual([
      [0, 0.2],
      [0.2, 0],
    ]);
  });

  it.each([
    ["a known slug", "rock", 5, "#ff5a4e"],
    ["an unknown slug just left of the middle", "shoegaze", 1, "#4cc9f0"],
    ["an unknown slug wraps around the palette", "shoegaze", 9, "#4cc9f0"],
  ])("colours %s", (_, slug, position, colour) => {
    expect(genreColour(slug, position)).toBe(colour);
  });

  it("gives an unknown slug at arranged position 1 the second fallback colour", () => {
    const model = buildLandscapeModel([month("2024-01", { rock: 0.5, shoegaze: 0.3, jazz: 0.1, drone: 0.05 })]);
    expect(model.genres.map((g) => [g.slug, g.color])).toEqual([
      ["drone", "#1ed760"],
      ["shoegaze", "#4cc9f0"],
      ["rock", "#ff5a4e"],
      ["jazz", "#3fb7a0"],
    ]);
  });
});

describe("buildHeightField", () => {
  it("sizes the grid by genres and months", () => {
    const model = buildLandscapeModel([month("2024-01", { a: 1, b: 0.5 }), month("2024-02", { a: 1 })]);
    const field = buildHeightField(model);
    expect([field.cols, field.rows]).toEqual([13, 3]);
    expect(field.points).toHaveLength(13 * 3 * 3);
    expect([...field.rowMonth]).toEqual([0, 1, 1]);
    // Genre j's crest lies on column (j + 1) × 4 and carries the square root of its share.
    const a = model.genres.findIndex((g) => g.slug === "a");
    expect(field.points[((a + 1) * 4) * 3 + 1]).toBeCloseTo(1);
    // The ground falls to 0 beyond the outer genres.
    expect(field.points[1]).toBe(0);
    expect(field.points[(field.cols - 1) * 3 + 1]).toBe(0);
    // The field spans its width and depth, centred.
    expect(field.points[0]).toBeCloseTo(-1.1);
    expect(field.points[2]).toBeCloseTo(-0.5);
  });

  it("makes two identical rows of one month", () => {
    const field = buildHeightField(buildLandscapeModel([month("2024-01", { pop: 0.6, rock: 0.4 })]));
    expect(field.rows).toBe(2);
    const row = (r: number) => [...field.points].filter((_, i) => Math.floor(i / 3 / field.cols) === r && i % 3 === 1);
    expect(row(0)).toEqual(row(1));
  });

  it("is flat and green without any genre data", () => {
    const field = buildHeightField(buildLandscapeModel([month("2024-01", {})]));
    expect(field.cols).toBe(9);
    expect([...field.points].filter((_, i) => i % 3 === 1).every((y) => y === 0)).toBe(true);
    expect([...field.colours.slice(0, 3)]).toEqual([30, 215, 96]);
    const scene = projectLandscape(buildLandscapeModel([]), DEFAULT_VIEW, { width: 400, height: 300 }, null, null);
    const dark = Math.round(30 * 0.18 * (0.32 + 0.68 * Math.max(0, 0.85 / Math.hypot(0.45, 0.85, 0.35))) + 10 * 0.82);
    expect(scene.faces[0]!.fill.startsWith(`rgb(${dark},`)).toBe(true);
  });

  it("blends colours towards the neighbouring genre between crests", () => {
    const field = buildHeightField(buildLandscapeModel([month("2024-01", { rock: 0.5, pop: 0.4 })]));
    // Column 4 is the first genre's crest (pop, left of rock): t = 0.35 towards rock.
    const at = 4 * 3;
    const pop = [0xff, 0x5f, 0xa2];
    const rock = [0xff, 0x5a, 0x4e];
    expect([...field.colours.slice(at, at + 3)].map((v) => Math.round(v))).toEqual(
      pop.map((p, i) => Math.round(p * 0.65 + rock[i]! * 0.35)),
    );
  });
});

describe("projectLandscape", () => {
  const size = { width: 800, height: 400 };

  it("orders faces far to near with one face per grid cell", () => {
    const model = buildLandscapeModel(monthKeys(5).map((k, i) => month(k, { pop: 0.1 * i, rock: 0.5 })));
    const scene = projectLandscape(model, DEFAULT_VIEW, size, 2, 0);
    const field = buildHeightField(model);
    expect(scene.faces).toHaveLength((field.cols - 1) * (field.rows - 1));
    for (let i = 1; i < scene.faces.length; i++) {
      expect(scene.faces[i - 1]!.depth).toBeGreaterThanOrEqual(scene.faces[i]!.depth);
    }
    expect(scene.faces.every((f) => /^rgb\(\d+,\d+,\d+\)$/.test(f.fill))).toBe(true);
    expect(scene.highlight).toHaveLength(field.cols);
    expect(scene.compare).toHaveLength(field.cols);
  });

  it("draws no month lines without a month or without data", () => {
    const model = buildLandscapeModel([month("2024-01", { pop: 1 })]);
    expect(projectLandscape(model, DEFAULT_VIEW, size, null, null).highlight).toBeNull();
    expect(projectLandscape(buildLandscapeModel([]), DEFAULT_VIEW, size, 0, 0).highlight).toBeNull();
    // One month: the line lies on row 0 whatever the index.
    const one = projectLandscape(model, DEFAULT_VIEW, size, 0, null);
    const again = projectLandscape(model, DEFAULT_VIEW, size, 5, null);
    expect(one.highlight).toEqual(again.highlight);
  });

  it.each([
    [1, [0]],
    [6, [0, 1, 2, 3, 4, 5]],
    [7, [0, 2, 4, 6]],
    [24, [0, 4, 8, 12, 16, 20, 23]],
  ])("labels %i months at the right indexes", (count, indexes) => {
    const keys = monthKeys(count);
    const scene = projectLandscape(
      buildLandscapeModel(keys.map((k) => month(k, { pop: 0.5 }))),
      DEFAULT_VIEW,
      size,
      null,
      null,
    );
    expect(scene.monthLabels.map((l) => l.text)).toEqual(indexes.map((i) => keys[i]));
  });

  it("labels each genre in its colour", () => {
    const scene = projectLandscape(
      buildLandscapeModel([month("2024-01", { pop: 0.6, jazz: 0.4 })]),
      DEFAULT_VIEW,
      size,
      null,
      null,
    );
    expect(scene.genreLabels.map((l) => [l.text, l.color])).toEqual([
      ["JAZZ", "#3fb7a0"],
      ["POP", "#ff5fa2"],
    ]);
  });
});

describe("turnView", () => {
  it.each([
    ["a plain drag", DEFAULT_VIEW, 10, 10, 1, { yaw: -0.3, pitch: 0.56, zoom: 1 }],
    ["pitch up to its ceiling", DEFAULT_VIEW, 0, 10_000, 1, { yaw: -0.38, pitch: 1.2, zoom: 1 }],
    ["pitch down to its floor", DEFAULT_VIEW, 0, -10_000, 1, { yaw: -0.38, pitch: 0.12, zoom: 1 }],
    ["zoom in to its limit", DEFAULT_VIEW, 0, 0, 100, { yaw: -0.38, pitch: 0.5, zoom: 2.6 }],
    ["zoom out to its limit", DEFAULT_VIEW, 0, 0, 0.01, { yaw: -0.38, pitch: 0.5, zoom: 0.55 }],
  ])("%s", (_, view, dx, dy, factor, expected) => {
    const turned = turnView(view, dx, dy, factor);
    expect(turned.yaw).toBeCloseTo(expected.yaw);
    expect(turned.pitch).toBeCloseTo(expected.pitch);
    expect(turned.zoom).toBeCloseTo(expected.zoom);
  });
});

describe("paintLandscape", () => {
  it("fills faces in scene order, then the compare and highlight lines, then the labels", () => {
    const model = buildLandscapeModel(monthKeys(3).map((k) => month(k, { pop: 0.6, rock: 0.4 })));
    const scene = projectLandscape(model, DEFAULT_VIEW, { width: 400, height: 300 }, 2, 0);
    const { ctx, calls } = recordingContext<LandscapeContext>();
    paintLandscape(ctx, scene, { width: 400, height: 300 }, "");

    const fills = calls.filter((c) => c.startsWith("fillStyle=rgb("));
    expect(fills).toEqual(scene.faces.map((f) => `fillStyle=${f.fill}`));
    const dash = calls.indexOf("setLineDash([5,5])");
    const solid = calls.indexOf("setLineDash([])");
    expect(calls[dash - 2]).toBe("strokeStyle=rgba(255,255,255,0.55)");
    expect(calls[solid - 2]).toBe("strokeStyle=#ffffff");
    expect(calls[solid - 1]).toBe("lineWidth=2.4");
    expect(dash).toBeLessThan(solid);
    expect(calls).toContain("font=600 12px system-ui, sans-serif");
    expect(calls).toContain("font=500 11px system-ui, sans-serif");
    expect(calls.indexOf("font=600 12px system-ui, sans-serif")).toBeGreaterThan(solid);
  });
});
