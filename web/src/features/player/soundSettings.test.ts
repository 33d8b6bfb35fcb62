import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultEffects, type SoundSettingsRecord } from "./effects";
import { SOUND_SETTINGS_KEY, createSoundSettingsStore, type SoundSettingsDeps } from "./soundSettings";
import { memoryStorage } from "./testing";

function setup(local: unknown = undefined, save: SoundSettingsDeps["save"] = async () => true) {
  const storage = memoryStorage(
    local === undefined ? {} : { [SOUND_SETTINGS_KEY]: typeof local === "string" ? local : JSON.stringify(local) },
  );
  const saves: SoundSettingsRecord[] = [];
  const store = createSoundSettingsStore({
    storage,
    save: (record) => {
      saves.push(record);
      return save(record);
    },
    now: () => Date.now(),
    random: () => 0.5,
  });
  const stored = () => JSON.parse(storage.getItem(SOUND_SETTINGS_KEY) ?? "null") as SoundSettingsRecord | null;
  return { store, storage, saves, stored, s: () => store.getState() };
}

function copy(updatedAt: number, preampDb: number) {
  return { effects: { ...defaultEffects(), preampDb }, customPresets: [], profiles: [], updatedAt };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

describe("operations", () => {
  it("update turns the preset into custom only for the curve's fields", () => {
    const { s } = setup();
    s().applyPreset("rock");
    s().update({ balance: 0.5 });
    expect(s().effects.presetId).toBe("rock");
    s().update({ bassDb: 3 });
    expect(s().effects.presetId).toBe("custom");
    s().update({ preampDb: 40 });
    expect(s().effects.preampDb).toBe(6);
  });

  it("applyPreset enables the effects and copies the preset; unknown ids change nothing", () => {
    const { s } = setup();
    s().applyPreset("bass-boost");
    expect(s().effects).toMatchObject({ enabled: true, presetId: "bass-boost", preampDb: -4, bassDb: 2 });
    expect(s().effects.bands.map((b) => b.gainDb)).toEqual([6, 5, 4, 2, 0, 0, 0, 0, 0, 0]);
    const before = s().effects;
    s().applyPreset("nope");
    expect(s().effects).toBe(before);
  });

  it("setBand edits one band, enables, marks custom and clamps; a bad index does nothing", () => {
    const { s } = setup();
    s().setBand(2, { gainDb: 30 });
    expect(s().effects.bands[2]).toEqual({ frequency: 125, gainDb: 12, q: 1.4 });
    expect(s().effects).toMatchObject({ enabled: true, presetId: "custom" });
    const before = s().effects;
    s().setBand(10, { gainDb: 1 });
    expect(s().effects).toBe(before);
  });

  it("resetCurve keeps disabled effects disabled; resetAll returns to the defaults", () => {
    const { s } = setup();
    s().setBand(0, { gainDb: 5 });
    s().update({ enabled: false, balance: 0.3 });
    s().resetCurve();
    expect(s().effects).toMatchObject({ enabled: false, presetId: "flat", balance: 0.3 });
    expect(s().effects.bands[0]?.gainDb).toBe(0);
    s().resetAll();
    expect(s().effects).toEqual(defaultEffects());
  });

  it("user presets: saved with a clean name, applied, deleted back to custom, at most 20", () => {
    const { s } = setup();
    s().setBand(0, { gainDb: 4 });
    const preset = s().savePreset("  <Mine>  ");
    expect(preset).toMatchObject({ name: "Mine" });
    expect(preset?.id).toMatch(/^user-[a-z0-9-]{1,30}$/);
    expect(s().effects.presetId).toBe(preset?.id);
    s().resetCurve();
    s().applyPreset(preset?.id ?? "");
    expect(s().effects.bands[0]?.gainDb).toBe(4);
    s().deletePreset(preset?.id ?? "");
    expect(s().effects.presetId).toBe("custom");
    expect(s().savePreset("")?.name).toBe("My preset");
    for (let i = 0; i < 19; i++) s().savePreset(`P${i}`);
    expect(s().customPresets).toHaveLength(20);
    const before = s();
    expect(s().savePreset("21st")).toBeNull();
    expect(s()).toBe(before);
  });

  it("profiles: saved enabled, applied, deleted, at most 10", () => {
    const { s } = setup();
    s().update({ spatial: "hall", stereoWidth: 1.5 });
    const profile = s().saveProfile("");
    expect(profile).toMatchObject({ name: "My sound", effects: { enabled: true, spatial: "hall" } });
    s().resetAll();
    s().applyProfile(profile?.id ?? "");
    expect(s().effects).toMatchObject({ enabled: true, spatial: "hall", stereoWidth: 1.5 });
    s().deleteProfile(profile?.id ?? "");
    expect(s().profiles).toEqual([]);
    for (let i = 0; i < 10; i++) s().saveProfile(`S${i}`);
    expect(s().saveProfile("11th")).toBeNull();
  });

  it("a refused local write is ignored", () => {
    const { store, storage, s } = setup();
    storage.setItem = () => {
      throw new Error("quota");
    };
    expect(() => s().update({ balance: 1 })).not.toThrow();
    expect(store.getState().effects.balance).toBe(1);
  });
});

describe("commit and account save", () => {
  it("before hydrating, changes are kept locally and never sent", async () => {
    const { s, saves, stored } = setup();
    s().update({ balance: 0.2 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves).toEqual([]);
    expect(s().saving).toBe("idle");
    expect(stored()).toMatchObject({ effects: { balance: 0.2 }, updatedAt: 1_000_000 });
  });

  it("two changes 0.5 s apart cause one save, 1 s after the second, of the latest record", async () => {
    const { s, saves } = setup();
    s().hydrate(null);
    s().update({ balance: 0.1 });
    expect(s().saving).toBe("saving");
    await vi.advanceTimersByTimeAsync(500);
    s().update({ balance: 0.4 });
    await vi.advanceTimersByTimeAsync(999);
    expect(saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toHaveLength(1);
    expect(saves[0]).toMatchObject({ effects: { balance: 0.4 }, updatedAt: 1_000_500 });
    expect(s().saving).toBe("saved");
  });

  it.each([
    ["refused", async () => false],
    ["rejected", async () => Promise.reject(new Error("offline"))],
  ])("a %s save sets failed; retrySave sends again", async (_, save) => {
    let ok = false;
    const { s, saves } = setup(undefined, () => (ok ? Promise.resolve(true) : save()));
    s().hydrate(null);
    s().update({ balance: 0.3 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(s().saving).toBe("failed");
    ok = true;
    s().retrySave();
    expect(s().saving).toBe("saving");
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toHaveLength(2);
    expect(s().saving).toBe("saved");
  });

  it.each([
    ["a refused newer save is not hidden by the older save's late acceptance", false, true, "failed"],
    ["an accepted newer save is not hidden by the older save's late refusal", true, false, "saved"],
  ] as const)("%s", async (_, newer, older, shown) => {
    const answers: ((accepted: boolean) => void)[] = [];
    const { s, saves } = setup(undefined, () => new Promise<boolean>((resolve) => answers.push(resolve)));
    s().hydrate(null);
    s().update({ balance: 0.1 });
    await vi.advanceTimersByTimeAsync(1000);
    s().update({ balance: 0.4 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves.map((r) => r.effects.balance)).toEqual([0.1, 0.4]);
    answers[1]?.(newer);
    await vi.advanceTimersByTimeAsync(0);
    answers[0]?.(older);
    await vi.advanceTimersByTimeAsync(0);
    expect(s().saving).toBe(shown);
  });

  it("a save answered after a sign-out and a new sign-in reports nothing", async () => {
    const answers: ((accepted: boolean) => void)[] = [];
    const { s } = setup(undefined, () => new Promise<boolean>((resolve) => answers.push(resolve)));
    s().hydrate(null);
    s().update({ balance: 0.1 });
    await vi.advanceTimersByTimeAsync(1000);
    s().clear();
    s().hydrate(null);
    answers[0]?.(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(s().saving).toBe("idle");
  });

  it("retrySave does nothing unless failed; clear cancels a pending save", async () => {
    const { s, saves } = setup();
    s().retrySave();
    s().hydrate(null);
    s().retrySave();
    expect(s().saving).toBe("idle");
    s().update({ balance: 0.3 });
    s().clear();
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves).toEqual([]);
    expect(s()).toMatchObject({ hydrated: false, saving: "idle", effects: defaultEffects() });
  });
});

describe("hydrate", () => {
  it.each([
    ["no copies: the defaults", undefined, null, 0, 0],
    ["only the account's copy", undefined, copy(50, 2), 2, 50],
    ["the newer local copy", copy(60, 3), copy(50, 2), 3, 1_000_000],
    ["the newer account copy", copy(40, 3), copy(50, 2), 2, 50],
    ["the account's copy on a tie", copy(50, 3), copy(50, 2), 2, 50],
    ["unreadable local copy counts as none", "{not json", copy(50, 2), 2, 50],
    ["a bad account copy reads as defaults, older than local", copy(10, 1), "garbage", 1, 1_000_000],
  ])("%s", async (_, local, account, preampDb, updatedAt) => {
    const { s } = setup(local);
    s().hydrate(account);
    expect(s().effects.preampDb).toBe(preampDb);
    expect(s().updatedAt).toBe(updatedAt);
    expect(s().hydrated).toBe(true);
  });

  it("hydrate(null) adopts the local copy as it is: no new stamp, no upload", async () => {
    const { s, saves, stored } = setup(copy(60, 3));
    s().hydrate(null);
    expect(s()).toMatchObject({ updatedAt: 60, saving: "idle", hydrated: true });
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves).toEqual([]);
    expect(stored()?.updatedAt).toBe(60);
  });

  it("an older account copy after start keeps the local one, stamps and uploads it", async () => {
    const { s, saves } = setup(copy(60, 3));
    s().hydrate(null);
    s().hydrate(copy(50, 2));
    expect(s()).toMatchObject({ updatedAt: 1_000_000, saving: "saving", effects: { preampDb: 3 } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toHaveLength(1);
    expect(saves[0]?.effects.preampDb).toBe(3);
  });

  it("an account that answered it holds none gets the local copy", async () => {
    const { s, saves } = setup(copy(60, 3));
    s().hydrate(null, true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves.map((r) => r.effects.preampDb)).toEqual([3]);
  });

  it("a newer account copy replaces the local copy without an upload", async () => {
    const { s, saves } = setup(copy(60, 3));
    s().hydrate(null);
    s().hydrate(copy(70, -2));
    expect(s().effects.preampDb).toBe(-2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves).toEqual([]);
  });
});
