import { beforeEach, describe, expect, it, vi } from "vitest";
import type { RecommendationPrefs } from "../../api/account-contracts";
import { createPlayerStore } from "../player";
import { fakeTrack } from "../../test/fakes";

const api = vi.hoisted(() => ({
  startRadioStation: vi.fn(),
  fetchRadioNext: vi.fn(),
  retuneRadioStation: vi.fn(),
  fetchRecommendationPrefs: vi.fn(),
  updateRecommendationPrefs: vi.fn(),
}));
vi.mock("../../api/endpoints", async (original) => ({ ...(await original<object>()), ...api }));
const player = vi.hoisted(() => ({ store: null as unknown as ReturnType<typeof createPlayerStore> }));
vi.mock("../player", async (original) => ({
  ...(await original<object>()),
  get playerStore() {
    return player.store;
  },
}));

const { useUIStore } = await import("../../components/ui-store");
const { heardIds, retuneStation, startRadio, tuneChips, START_FAILED } = await import("./station");
const { prefsChange, recommendationPrefsQuery } = await import("./prefs-form");
const { runChange } = await import("../../query/change");
const { createTestQueryClient } = await import("../../test/render");
const { QueryObserver } = await import("@tanstack/react-query");
const { stationBars } = await import("./StationArtwork");
const { toggled, withName } = await import("./RecommendationControls");

const STATION_ID = "0b6f3b8e-8a3c-4d1e-9f00-1234567890ab";
const track = (id: string) => fakeTrack(id);
const station = {
  id: STATION_ID,
  seedType: "artist" as const,
  seedId: "qa1",
  title: "Test Signals Radio",
  subtitle: "",
  artworkUrls: [],
  tune: { variety: "medium" as const, selection: "blend" as const, filters: [] },
  lastPlayedAt: null,
};

beforeEach(() => {
  player.store = createPlayerStore({ storage: () => null, random: () => 0.5, notice: () => {} });
  useUIStore.setState({ toast: null });
  for (const fn of Object.values(api)) fn.mockReset();
});

describe("starting a station", () => {
  it("sends an artist's last id segment and plays every track under the station's context", async () => {
    api.startRadioStation.mockResolvedValue({ ok: true, value: { station, tracks: [track("a"), track("b")] } });
    expect(await startRadio("artist", "jiosaavn:artist:459")).toEqual(station);
    expect(api.startRadioStation).toHaveBeenCalledWith({ seedType: "artist", seedId: "459" });
    const state = player.store.getState();
    expect(state.context).toEqual({ type: "radio", id: STATION_ID, label: "Test Signals Radio" });
    expect(state.queue.map((item) => item.track.title)).toEqual(["a", "b"]);
    expect(useUIStore.getState().toast).toMatchObject({ message: "Playing Test Signals Radio", variant: "success" });
  });

  it.each([
    ["a failed start", { ok: false, failure: { code: "x", message: "x", httpStatus: 500, retryAfterSeconds: null } }],
    ["an answer without tracks", { ok: true, value: { station, tracks: [] } }],
  ])("%s shows the error and leaves the player alone", async (_name, answer) => {
    api.startRadioStation.mockResolvedValue(answer);
    expect(await startRadio("track", "quorvane:track:qt1")).toBeNull();
    expect(api.startRadioStation).toHaveBeenCalledWith({ seedType: "track", seedId: "quorvane:track:qt1" });
    expect(player.store.getState().nowPlaying).toBeNull();
    expect(useUIStore.getState().toast).toMatchObject({ message: START_FAILED, variant: "error" });
  });
});

describe("what a start and a retune settle", () => {
  const STATIONS = ["radio", "stations"];
  const other = { ...station, id: "1c7a4c9f-9b4d-4e2f-8a11-234567890abc", title: "Other Radio" };
  const retuned = { ...station, tune: { ...station.tune, variety: "high" as const } };
  const refused = { ok: false, failure: { code: "network", message: "Connection lost.", httpStatus: null, retryAfterSeconds: null } };

  it.each([
    ["a start that plays", () => api.startRadioStation.mockResolvedValue({ ok: true, value: { station, tracks: [track("a")] } }), (client: never) => startRadio("artist", "qa1", undefined, client), [station, other]],
    ["a start that fails", () => api.startRadioStation.mockResolvedValue(refused), (client: never) => startRadio("artist", "qa1", undefined, client), [station, other]],
    ["a retune the service took", () => api.retuneRadioStation.mockResolvedValue({ ok: true, value: { station: retuned } }), (client: never) => retuneStation(station, retuned.tune, client), [retuned, other]],
    ["a refused retune", () => api.retuneRadioStation.mockResolvedValue(refused), (client: never) => retuneStation(station, retuned.tune, client), [station, other]],
  ])("%s marks the station list stale and lists what the service holds", async (_, answer, run, listed) => {
    answer();
    const client = createTestQueryClient();
    client.setQueryData(STATIONS, [station, other]);
    await run(client as never);
    expect(client.getQueryData(STATIONS)).toEqual(listed);
    expect(client.getQueryState(STATIONS)?.isInvalidated).toBe(true);
  });
});

describe("retuning", () => {
  it("a station that is not playing saves the tune and leaves the queue alone", async () => {
    api.retuneRadioStation.mockResolvedValue({ ok: true, value: { station } });
    player.store.getState().playTrack(track("x"), { contextTracks: [track("x"), track("y")] });
    await retuneStation(station, station.tune);
    expect(api.fetchRadioNext).not.toHaveBeenCalled();
    expect(player.store.getState().queue.map((i) => i.track.title)).toEqual(["x", "y"]);
  });

  it("the playing station gets 20 new upcoming songs that leave out what was heard", async () => {
    api.retuneRadioStation.mockResolvedValue({ ok: true, value: { station } });
    api.fetchRadioNext.mockResolvedValue({ ok: true, value: { station, tracks: [track("n1"), track("n2")] } });
    const store = player.store.getState();
    store.playTrack(track("h0"));
    store.playTrack(track("a"), {
      contextTracks: [track("a"), track("b"), track("c")],
      context: { type: "radio", id: STATION_ID, label: "R" },
    });
    player.store.getState().next();
    await retuneStation(station, { ...station.tune, variety: "high" });
    expect(api.fetchRadioNext).toHaveBeenCalledWith(STATION_ID, 20, ["a", "h0", "b"]);
    const after = player.store.getState();
    expect(after.queue.map((i) => i.track.title)).toEqual(["a", "b", "n1", "n2"]);
    expect(after.queue.slice(2).every((i) => i.source === "context" && /^q/.test(i.uid))).toBe(true);
  });

  it("a batch that arrives after another station started is dropped", async () => {
    api.retuneRadioStation.mockResolvedValue({ ok: true, value: { station } });
    let release!: (v: unknown) => void;
    api.fetchRadioNext.mockReturnValue(new Promise((resolve) => (release = resolve)));
    player.store.getState().playTrack(track("a"), { contextTracks: [track("a")], context: { type: "radio", id: STATION_ID, label: "R" } });
    const retune = retuneStation(station, station.tune);
    await vi.waitFor(() => expect(api.fetchRadioNext).toHaveBeenCalled());
    player.store.getState().playTrack(track("z"), { contextTracks: [track("z")], context: { type: "album", id: "al", label: "A" } });
    release({ ok: true, value: { station, tracks: [track("n1")] } });
    await retune;
    expect(player.store.getState().queue.map((i) => i.track.title)).toEqual(["z"]);
  });

  it("a later tune is sent once the earlier one is answered, so the service keeps the newest", async () => {
    const answers: ((v: unknown) => void)[] = [];
    api.retuneRadioStation.mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    const first = retuneStation(station, { ...station.tune, variety: "low" });
    const second = retuneStation(station, { ...station.tune, variety: "high" });
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(api.retuneRadioStation).toHaveBeenCalledTimes(1);
    answers[0]!({ ok: true, value: { station } });
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(api.retuneRadioStation.mock.calls.map(([, tune]) => tune.variety)).toEqual(["low", "high"]);
    answers[1]!({ ok: true, value: { station } });
    await Promise.all([first, second]);
  });

  it("a batch of an earlier tuning that arrives after a later tuning's batch is dropped", async () => {
    api.retuneRadioStation.mockResolvedValue({ ok: true, value: { station } });
    const batches: ((v: unknown) => void)[] = [];
    api.fetchRadioNext.mockImplementation(() => new Promise((resolve) => batches.push(resolve)));
    player.store.getState().playTrack(track("a"), { contextTracks: [track("a")], context: { type: "radio", id: STATION_ID, label: "R" } });
    const first = retuneStation(station, { ...station.tune, variety: "low" });
    await vi.waitFor(() => expect(batches).toHaveLength(1));
    const second = retuneStation(station, { ...station.tune, variety: "high" });
    await vi.waitFor(() => expect(batches).toHaveLength(2));
    batches[1]!({ ok: true, value: { station, tracks: [track("high")] } });
    await second;
    batches[0]!({ ok: true, value: { station, tracks: [track("low")] } });
    await first;
    expect(player.store.getState().queue.map((i) => i.track.title)).toEqual(["a", "high"]);
  });

  it("heard ids: history first, then the queue up to the current item, short, once, at most 300", () => {
    const queue = ["a", "b", "c"].map((id) => ({ uid: id, track: track(id), addedByUserId: null, source: "context" }));
    expect(heardIds({ history: ["jiosaavn:track:b", "x"], queue, queueIndex: 1 })).toEqual(["b", "x", "a"]);
    const long = Array.from({ length: 400 }, (_, i) => `quorvane:track:${i}`);
    expect(heardIds({ history: long, queue: [], queueIndex: -1 })).toHaveLength(300);
  });
});

describe("tune chips and artwork", () => {
  it.each([
    [{ variety: "medium", selection: "blend", filters: [] }, []],
    [{ variety: "high", selection: "discover", filters: ["deep_cuts", "pump_up"] }, ["Discover", "High variety", "Deep cuts", "Pump-up"]],
    [{ variety: "low", selection: "familiar", filters: [] }, ["Familiar", "Low variety"]],
  ] as const)("%j shows %j", (tune, chips) => {
    expect(tuneChips({ ...tune, filters: [...tune.filters] })).toEqual(chips);
  });

  it("bars are 22 heights between 0.3 and 1, the same for the same id", () => {
    const bars = stationBars(STATION_ID);
    expect(bars).toHaveLength(22);
    expect(bars.every((h) => h >= 0.3 && h <= 1)).toBe(true);
    expect(stationBars(STATION_ID)).toEqual(bars);
    expect(stationBars("another")).not.toEqual(bars);
  });
});

describe("recommendation preferences", () => {
  const prefs = (over: Partial<RecommendationPrefs> = {}): RecommendationPrefs => ({
    discovery: "blend",
    artistVariety: "medium",
    repetition: "medium",
    languages: [],
    genres: [],
    artists: [],
    blockedArtists: [],
    allowExplicit: true,
    updatedAt: null,
    ...over,
  });

  /** The preferences on screen (an observed query), with saves answered by hand and reads from `server`. */
  function harness(start = prefs()) {
    const client = createTestQueryClient();
    client.setQueryData(recommendationPrefsQuery().queryKey, start);
    const stop = new QueryObserver(client, { ...recommendationPrefsQuery(), staleTime: 60_000 }).subscribe(() => {});
    const server = { prefs: start };
    const saves: { changes: object; answer: (value: RecommendationPrefs | null) => void }[] = [];
    api.fetchRecommendationPrefs.mockImplementation(async () => ({ ok: true, value: server.prefs }));
    api.updateRecommendationPrefs.mockImplementation(
      (changes: object) =>
        new Promise((resolve) =>
          saves.push({
            changes,
            answer: (value) =>
              resolve(value ? { ok: true, value } : { ok: false, failure: { code: "network", message: "x", httpStatus: null, retryAfterSeconds: null } }),
          }),
        ),
    );
    const failures: string[] = [];
    const change = (changes: object) => runChange(prefsChange((reason) => failures.push(reason)), changes, client);
    const shown = () => client.getQueryData<RecommendationPrefs>(recommendationPrefsQuery().queryKey);
    return { client, server, saves, failures, change, shown, stop };
  }

  it("shows a change at once and sends only the changed fields", async () => {
    const { saves, change, shown, stop } = harness();
    void change({ discovery: "discover" });
    await vi.waitFor(() => expect(saves).toHaveLength(1));
    expect(shown()?.discovery).toBe("discover");
    expect(saves[0]!.changes).toEqual({ discovery: "discover" });
    stop();
  });

  it.each([
    ["answers in order", [0, 1]],
    ["the older answer arriving last", [1, 0]],
  ])("two overlapping changes, %s: both values stay shown throughout", async (_name, order) => {
    const { server, saves, change, shown, stop } = harness();
    const runs = [change({ allowExplicit: false }), change({ repetition: "high" })];
    await vi.waitFor(() => expect(saves).toHaveLength(2));
    const answers = [prefs({ allowExplicit: false }), prefs({ repetition: "high", allowExplicit: false })];
    server.prefs = answers[1]!;
    for (const index of order) {
      saves[index]!.answer(answers[index]!);
      await runs[index];
      expect(shown()).toMatchObject({ allowExplicit: false, repetition: "high" });
    }
    expect(api.fetchRecommendationPrefs).toHaveBeenCalledTimes(1);
    stop();
  });

  it("two quick changes of one list: the earlier answer leaves the later list shown, so the next change builds on it", async () => {
    const { server, saves, change, shown, stop } = harness();
    const runs = [change({ languages: ["hindi"] }), change({ languages: ["hindi", "tamil"] })];
    await vi.waitFor(() => expect(saves).toHaveLength(2));
    server.prefs = prefs({ languages: ["hindi", "tamil"] });
    saves[0]!.answer(prefs({ languages: ["hindi"] }));
    await runs[0];
    expect(shown()?.languages).toEqual(["hindi", "tamil"]);
    saves[1]!.answer(prefs({ languages: ["hindi", "tamil"] }));
    await runs[1];
    expect(shown()?.languages).toEqual(["hindi", "tamil"]);
    stop();
  });

  it("a failed save says so and puts back only its own value; the preferences are read anew after the last change", async () => {
    const { server, saves, failures, change, shown, stop } = harness();
    const runs = [change({ allowExplicit: false }), change({ repetition: "low" })];
    await vi.waitFor(() => expect(saves).toHaveLength(2));
    saves[0]!.answer(null);
    await runs[0];
    expect(failures).toHaveLength(1);
    expect(shown()).toMatchObject({ allowExplicit: true, repetition: "low" });
    expect(api.fetchRecommendationPrefs).not.toHaveBeenCalled();
    server.prefs = prefs({ repetition: "low", genres: ["jazz"] });
    saves[1]!.answer(prefs({ repetition: "low" }));
    await runs[1];
    expect(shown()).toEqual(prefs({ repetition: "low", genres: ["jazz"] }));
    stop();
  });

  it.each([
    ["adds a new genre", ["a"], "b", 20, ["a", "b"]],
    ["removes a chosen one", ["a", "b"], "a", 20, ["b"]],
    ["a 21st genre has no effect", Array.from({ length: 20 }, (_, i) => `g${i}`), "new", 20, Array.from({ length: 20 }, (_, i) => `g${i}`)],
  ])("toggled: %s", (_name, list, value, limit, expected) => {
    expect(toggled(list, value, limit)).toEqual(expected);
  });

  it.each([
    ["a trimmed name joins", [], "  Daft Punk ", ["Daft Punk"]],
    ["a name joins once", ["Daft Punk"], "Daft Punk", ["Daft Punk"]],
    ["spaces add nothing", ["A"], "   ", ["A"]],
  ])("withName: %s", (_name, list, typed, expected) => {
    expect(withName(list, typed, 30)).toEqual(expected);
  });
});
