// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { claimDeviceAccount, ensureDeviceId, isUuid, resetDeviceMemory } from "./device";
import { STORAGE_KEYS } from "../lib/storage-keys";

const UPPER = "0F8FAD5B-D9CB-469F-A165-70867728950E";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetDeviceMemory();
});

afterEach(() => vi.restoreAllMocks());

describe("ensureDeviceId", () => {
  it("keeps a stored id unchanged, upper case included, and copies it to the session", () => {
    localStorage.setItem(STORAGE_KEYS.desktopDevice, UPPER);
    expect(ensureDeviceId()).toBe(UPPER);
    expect(localStorage.getItem(STORAGE_KEYS.desktopDevice)).toBe(UPPER);
    expect(sessionStorage.getItem(STORAGE_KEYS.nowPlayingDevice)).toBe(UPPER);
  });

  it.each([["not-a-uuid"], [""], [`${UPPER}x`], ["0f8fad5b-d9cb-469f-a165-70867728950"]])(
    "replaces a damaged id %j and writes the new one back",
    (damaged) => {
      localStorage.setItem(STORAGE_KEYS.desktopDevice, damaged);
      const id = ensureDeviceId();
      expect(isUuid(id)).toBe(true);
      expect(localStorage.getItem(STORAGE_KEYS.desktopDevice)).toBe(id);
      expect(sessionStorage.getItem(STORAGE_KEYS.nowPlayingDevice)).toBe(id);
    },
  );

  it("keeps one id for the run when local storage refuses writes, and still fills the session copy", () => {
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (this === localStorage) throw new DOMException("full", "QuotaExceededError");
      setItem.call(this, key, value);
    });
    const first = ensureDeviceId();
    expect(isUuid(first)).toBe(true);
    expect(ensureDeviceId()).toBe(first);
    expect(sessionStorage.getItem(STORAGE_KEYS.nowPlayingDevice)).toBe(first);
  });

  it("survives storage that cannot even be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(isUuid(ensureDeviceId())).toBe(true);
  });
});

describe("claimDeviceAccount", () => {
  const fill = () => {
    for (const key of [
      STORAGE_KEYS.appearance,
      STORAGE_KEYS.audioEffects,
      STORAGE_KEYS.queue,
      STORAGE_KEYS.queueIndex,
      STORAGE_KEYS.progress,
      STORAGE_KEYS.offlineIndex,
      STORAGE_KEYS.desktopDevice,
      STORAGE_KEYS.searchHistory,
    ]) {
      localStorage.setItem(key, "x");
    }
  };
  const present = () => Object.keys({ ...localStorage }).sort();

  it("first owner on a fresh device: removes appearance and sound settings, keeps the queue", () => {
    fill();
    const reload = vi.fn();
    claimDeviceAccount("u1", reload);
    expect(localStorage.getItem(STORAGE_KEYS.localAccount)).toBe("u1");
    expect(localStorage.getItem(STORAGE_KEYS.appearance)).toBeNull();
    expect(localStorage.getItem(STORAGE_KEYS.audioEffects)).toBeNull();
    expect(localStorage.getItem(STORAGE_KEYS.queue)).toBe("x");
    expect(reload).not.toHaveBeenCalled();
  });

  it("another owner: removes all five, keeps the offline index, device id and search history", () => {
    localStorage.setItem(STORAGE_KEYS.localAccount, "u0");
    fill();
    claimDeviceAccount("u1", vi.fn());
    expect(present()).toEqual(
      [STORAGE_KEYS.desktopDevice, STORAGE_KEYS.localAccount, STORAGE_KEYS.offlineIndex, STORAGE_KEYS.searchHistory].sort(),
    );
  });

  it("the same owner again touches nothing", () => {
    localStorage.setItem(STORAGE_KEYS.localAccount, "u1");
    fill();
    claimDeviceAccount("u1", vi.fn());
    expect(localStorage.getItem(STORAGE_KEYS.appearance)).toBe("x");
  });

  it("a second user in the same page clears and reloads; the same user again does not reload", () => {
    const reload = vi.fn();
    claimDeviceAccount("u1", reload);
    claimDeviceAccount("u1", reload);
    expect(reload).not.toHaveBeenCalled();
    fill();
    claimDeviceAccount("u2", reload);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(STORAGE_KEYS.queue)).toBeNull();
    expect(localStorage.getItem(STORAGE_KEYS.localAccount)).toBe("u2");
  });
});
