import { describe, expect, it, vi } from "vitest";
import { openHref } from "./open-href";

describe("openHref", () => {
  it.each([
    ["https://example.com/x", "open"],
    ["javascript:alert(1)", "nothing"],
    ["data:text/html,x", "nothing"],
    ["//example.com", "nothing"],
    ["/album/abc", "navigate"],
  ])("%s: %s", (href, expected) => {
    const navigate = vi.fn();
    const open = vi.fn();
    vi.stubGlobal("window", { open });
    openHref(navigate, href);
    vi.unstubAllGlobals();
    expect(open.mock.calls.length > 0 ? "open" : navigate.mock.calls.length > 0 ? "navigate" : "nothing").toBe(expected);
  });
});
