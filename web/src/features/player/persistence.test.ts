import { describe, expect, it } from "vitest";
import { forgetRememberedQueue, readRememberedQueue, writeRememberedQueue } from "./persistence";
import { PROGRESS_KEY, QUEUE_INDEX_KEY, QUEUE_KEY } from "./store";
import { memoryStorage, track } from "./testing";

const item = (id: string, durationMs = 200_000) => ({ uid: `q${id}`, source: "context", addedByUserId: null, track: track(id, durationMs) });
const settings = { autoResume: true, crossfadeDurationMs: 6000 };

describe("reading the remembered queue", () => {
  it.each([
    { name: "a valid queue", index: "1", progress: "30000", expected: { index: 1, positionMs: 30_000 } },
    { name: "an index out of range", index: "9", progress: "30000", expected: { index: 0, positionMs: 30_000 } },
    { name: "a non-integer index", index: "1.5", progress: "0", expected: { index: 0, positionMs: 0 } },
    { name: "no index or position", index: null, progress: null, expected: { index: 0, positionMs: 0 } },
    { name: "a position near the end", index: "0", progress: "189500", expected: { index: 0, positionMs: 0 } },
    { name: "a garbled position", index: "0", progress: "abc", expected: { index: 0, positionMs: 0 } },
    { name: "a negative position", index: "0", progress: "-5", expected: { index: 0, positionMs: 0 } },
  ])("$name", ({ index, progress, expected }) => {
    const values: Record<string, string> = { [QUEUE_KEY]: JSON.stringify([item("a"), item("b")]) };
    if (index !== null) values[QUEUE_INDEX_KEY] = index;
    if (progress !== null) values[PROGRESS_KEY] = progress;
    expect(readRememberedQueue(memoryStorage(values), settings)).toMatchObject(expected);
  });

  it("restores at the start when autoResume is off", () => {
    const storage = memoryStorage({ [QUEUE_KEY]: JSON.stringify([item("a")]), [PROGRESS_KEY]: "30000" });
    expect(readRememberedQueue(storage, { ...settings, autoResume: false })?.positionMs).toBe(0);
  });

  it("drops bad items one by one and keeps at most 200", () => {
    const bad = [
      null,
      "x",
      { ...item("n"), uid: "" },
      { ...item("n"), source: 3 },
      { ...item("n"), track: { ...track("n"), id: "" } },
      { ...item("n"), track: { ...track("n"), durationMs: "long" } },
      { ...item("n"), track: { ...track("n"), artists: "someone" } },
      { ...item("n"), track: { ...track("n"), isExplicit: "no" } },
    ];
    const many = Array.from({ length: 210 }, (_, i) => item(`m${i}`));
    const storage = memoryStorage({ [QUEUE_KEY]: JSON.stringify([...bad, ...many]) });
    const restored = readRememberedQueue(storage, settings);
    expect(restored?.items).toHaveLength(200);
    expect(restored?.items[0]?.uid).toBe("qm0");
  });

  it.each([
    ["not JSON", "{oops"],
    ["not a list", JSON.stringify({ queue: [] })],
  ])("removes the keys when the data is %s", (_, text) => {
    const storage = memoryStorage({ [QUEUE_KEY]: text, [QUEUE_INDEX_KEY]: "0", [PROGRESS_KEY]: "1" });
    expect(readRememberedQueue(storage, settings)).toBeNull();
    expect(storage.length).toBe(0);
  });

  it("restores nothing from an empty or all-bad list", () => {
    expect(readRememberedQueue(memoryStorage({ [QUEUE_KEY]: "[]" }), settings)).toBeNull();
    expect(readRememberedQueue(memoryStorage({ [QUEUE_KEY]: "[1,2]" }), settings)).toBeNull();
    expect(readRememberedQueue(memoryStorage({}), settings)).toBeNull();
  });

  it("forgets all three keys", () => {
    const storage = memoryStorage({ [QUEUE_KEY]: "[]", [QUEUE_INDEX_KEY]: "0", [PROGRESS_KEY]: "1", other: "kept" });
    forgetRememberedQueue(storage);
    expect(storage.length).toBe(1);
  });
});

describe("remembering the queue", () => {
  // A long playlist (Liked Songs) played past its 200th song comes back at that song, not at the first.
  it.each([
    { length: 300, index: 10, first: "m0" },
    { length: 300, index: 199, first: "m0" },
    { length: 300, index: 250, first: "m100" },
    { length: 500, index: 300, first: "m300" },
  ])("keeps $index of $length, the first item kept $first", ({ length, index, first }) => {
    const queue = Array.from({ length }, (_, i) => item(`m${i}`));
    const storage = memoryStorage();
    writeRememberedQueue(storage, { queue, queueIndex: index, progress: 30_000.4 });
    const restored = readRememberedQueue(storage, settings);
    expect(restored?.items).toHaveLength(200);
    expect(restored?.items[0]?.uid).toBe(`q${first}`);
    expect(restored?.items[restored.index]?.uid).toBe(`qm${index}`);
    expect(restored?.positionMs).toBe(30_000);
  });
});
