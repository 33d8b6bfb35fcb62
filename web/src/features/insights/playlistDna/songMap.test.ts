import { describe, expect, it } from "vitest";
import { recordingContext } from "../test/recordingContext";
import {
  SONG_MAP_DEFAULT_VIEW,
  coverSet,
  focusCardTitle,
  hitTest,
  idJitter,
  moodColour,
  paintSongMap,
  placeSongs,
  projectCube,
  type SongMapContext,
  type SongMapTrack,
} from "./songMap";

const song = (id: string, extra: Partial<SongMapTrack> = {}): SongMapTrack => ({
  id,
  title: `Song ${id}`,
  artworkUrl: `https://img.example/${id}.jpg`,
  energy: 0.5,
  valence: 0.5,
  popularity: 0.5,
  plays: 1,
  estimated: false,
  similar: [],
  ...extra,
});

describe("idJitter", () => {
  it("hashes UTF-16 code units with 32-bit FNV-1a", () => {
    // FNV-1a of "a" is 0xe40c292c: bytes 0x2c, 0x29, 0x0c.
    const j = idJitter("a", 1);
    expect(j.dx).toBeCloseTo((0x2c / 255 - 0.5) * 2);
    expect(j.dy).toBeCloseTo((0x29 / 255 - 0.5) * 2);
    expect(j.dz).toBeCloseTo((0x0c / 255 - 0.5) * 2);
    expect(idJitter("a")).toEqual(idJitter("a"));
    expect(idJitter("😀")).not.toEqual(idJitter("\ud83d"));
  });

  it("places equal songs apart, the same song in the same place, inside the cube", () => {
    const tracks = [song("one"), song("two"), song("one"), song("edge", { energy: 1, valence: 0, popularity: 1 })];
    const [a, b, again, edge] = placeSongs(tracks);
    expect([a!.x, a!.y, a!.z]).not.toEqual([b!.x, b!.y, b!.z]);
    expect([a!.x, a!.y, a!.z]).toEqual([again!.x, again!.y, again!.z]);
    for (const v of [edge!.x, edge!.y, edge!.z]) expect(v >= 0 && v <= 1).toBe(true);
  });

  it.each([
    [false, 0.03],
    [true, 0.06],
  ])("keeps an estimated=%s song within %f of its values", (estimated, limit) => {
    const tracks = Array.from({ length: 200 }, (_, i) => song(`id-${i}`, { estimated }));
    for (const p of placeSongs(tracks)) {
      for (const v of [p.x, p.y, p.z]) expect(Math.abs(v - 0.5)).toBeLessThanOrEqual(limit + 1e-12);
    }
  });
});

describe("moodColour", () => {
  it.each([
    [0, 0, 0.5, "hsla(250, 72%, 52%, 0.5)"],
    [1, 1, 1, "hsla(60, 90%, 62%, 1)"],
    [0.5, 0.5, 0.8, "hsla(335, 81%, 57%, 0.8)"],
  ])("energy %f valence %f alpha %f", (energy, valence, alpha, expected) => {
    expect(moodColour(energy, valence, alpha)).toBe(expected);
  });
});

describe("coverSet", () => {
  it.each([
    [9, 3],
    [60, 14],
    [2, 1],
  ])("gives %i songs at most %i covers", (count, most) => {
    const covers = coverSet(Array.from({ length: count }, (_, i) => song(`s${i}`, { plays: i })));
    expect(covers.size).toBe(most);
  });

  it("prefers plays and never covers a song without artwork", () => {
    const tracks = [
      song("quiet", { plays: 0 }),
      song("bare", { plays: 40, artworkUrl: null }),
      song("loud", { plays: 9 }),
    ];
    expect([...coverSet(tracks)]).toEqual([2]);
    expect(coverSet([song("bare", { plays: 1, artworkUrl: null })]).size).toBe(0);
  });
});

describe("projectCube", () => {
  const size = { width: 600, height: 400 };

  it("puts the cube's middle in the centre and sorts points far to near", () => {
    const projection = projectCube(placeSongs([song("a"), song("b"), song("c")]), SONG_MAP_DEFAULT_VIEW, size);
    expect(projection.edges).toHaveLength(12);
    expect(projection.labels.map((l) => l.text)).toEqual(["calm", "energetic", "dark", "bright", "niche", "popular"]);
    for (let i = 1; i < projection.points.length; i++) {
      expect(projection.points[i - 1]!.depth).toBeLessThanOrEqual(projection.points[i]!.depth);
    }
    const centre = projectCube([{ index: 0, x: 0.5, y: 0.5, z: 0.5 }], SONG_MAP_DEFAULT_VIEW, size).points[0]!;
    expect([centre.x, centre.y, centre.depth, centre.scale]).toEqual([300, 200, 0.5, 1]);
  });

  it("draws the near corner nearer and bigger than the far one", () => {
    const flat = { yaw: 0, pitch: 0, zoom: 1 };
    const [far, near] = projectCube(
      [
        { index: 0, x: 0.5, y: 0.5, z: 0 },
        { index: 1, x: 0.5, y: 0.5, z: 1 },
      ],
      flat,
      size,
    ).points;
    expect(far!.index).toBe(0);
    expect(near!.scale).toBeGreaterThan(far!.scale);
  });
});

describe("hitTest", () => {
  const hits = [
    { index: 0, x: 100, y: 100, radius: 6 },
    { index: 1, x: 104, y: 100, radius: 6 },
  ];

  it.each([
    ["the closest of two overlapping points", 101, 100, 0],
    ["the nearer-drawn point on a tie", 102, 100, 1],
    ["a point within radius and 3 px of slack", 113, 100, 1],
    ["nothing further away", 114, 100, null],
  ])("finds %s", (_, x, y, expected) => {
    expect(hitTest(hits, x, y)).toBe(expected);
  });
});

describe("focusCardTitle", () => {
  it.each([
    ["Sixteen chars ok", "Sixteen chars ok"],
    ["Seventeen chars!!", "Seventeen chars…"],
    ["短い", "短い"],
  ])("%s", (title, shown) => {
    expect(focusCardTitle(title)).toBe(shown);
  });
});

describe("paintSongMap", () => {
  const size = { width: 400, height: 300 };
  const paint = (extra: Partial<Parameters<typeof paintSongMap>[1]> = {}) => {
    const tracks = [
      song("a", { similar: [1] }),
      song("b"),
      song("c", { artworkUrl: null }),
      song("hidden", { plays: 90 }),
    ];
    const { ctx, calls } = recordingContext<SongMapContext>();
    const hits = paintSongMap(ctx, {
      tracks,
      projection: projectCube(placeSongs(tracks), SONG_MAP_DEFAULT_VIEW, size),
      visible: new Set([0, 1, 2]),
      selected: null,
      hovered: null,
      covers: new Set([3]),
      zoom: 1,
      size,
      fontFamily: "Inter",
      imageFor: () => ({}) as CanvasImageSource,
      ...extra,
    });
    return { calls, hits };
  };

  it("draws hidden songs faintly and leaves them out of the hit list", () => {
    const { calls, hits } = paint();
    expect(hits.map((h) => h.index).sort()).toEqual([0, 1, 2]);
    expect(calls).toContain("fillStyle=hsla(335, 81%, 57%, 0.07)");
    // A hidden song gets no cover even when it is in the cover set.
    expect(calls.filter((c) => c.startsWith("drawImage"))).toHaveLength(0);
    expect(calls.some((c) => c.startsWith("fillText(CALM,"))).toBe(true);
  });

  it("rings covers and emphasised songs, and links the focus to its neighbours", () => {
    const { calls } = paint({ selected: 0 });
    // The focus and its neighbour carry their covers with a mood ring.
    expect(calls.filter((c) => c.startsWith("drawImage"))).toHaveLength(3); // two points and the card
    expect(calls.filter((c) => c === "strokeStyle=hsla(335, 81%, 57%, 0.95)")).toHaveLength(2);
    expect(calls).toContain("linear#1.stop(0,rgba(255,255,255,0.7))");
    expect(calls).toContain("linear#1.stop(1,rgba(255,255,255,0.08))");
    const rings = calls.flatMap((c, i) => (c === "strokeStyle=rgba(255,255,255,0.9)" ? [calls[i + 1]] : []));
    expect(rings.sort()).toEqual(["lineWidth=1", "lineWidth=2"]);
    expect(calls).toContain("font=700 10px Inter");
    expect(calls.some((c) => c.startsWith("fillText(Song a,"))).toBe(true);
  });

  it("keeps the card of a selected song that the filters hide", () => {
    const { calls, hits } = paint({ selected: 3 });
    expect(hits.map((h) => h.index)).not.toContain(3);
    expect(calls.some((c) => c.startsWith("fillText(Song hidden,"))).toBe(true);
  });

  it("fills the emphasised song without a cover with a radial gradient", () => {
    const { calls } = paint({ hovered: 2 });
    expect(calls.some((c) => c.startsWith("createRadialGradient("))).toBe(true);
    expect(calls).toContain("fillStyle=radial#1");
  });
});
