import { describe, expect, it } from "vitest";
import { safeNextPath } from "./safe-next-path";

describe("safeNextPath", () => {
  it.each([
    [undefined, "/home"],
    [null, "/home"],
    [42, "/home"],
    ["", "/home"],
    ["/", "/home"],
    ["playlist/abc", "/home"],
    ["https://evil.example/x", "/home"],
    ["//evil.example/x", "/home"],
    ["/\\evil.example", "/home"],
    ["/login", "/home"],
    ["/login?next=/x", "/home"],
    ["/register", "/home"],
    ["/registered-users", "/home"],
    ["/playlist/abc", "/playlist/abc"],
    ["/search?q=a%20b", "/search?q=a%20b"],
    ["/reset-password", "/reset-password"],
  ])("%j -> %s", (value, expected) => {
    expect(safeNextPath(value)).toBe(expected);
  });
});
