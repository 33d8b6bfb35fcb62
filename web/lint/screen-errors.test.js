// The page errors the screen visits let pass (scripts/screen-errors.allow): an allowance scoped to rows
// lets its error pass there and nowhere else.

import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { parseAllowed, unallowed } from "../../scripts/screen-errors.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const allowed = parseAllowed(fs.readFileSync(path.join(root, "scripts/screen-errors.allow"), "utf8"));
const LOOP = "uncaught ResizeObserver loop completed with undelivered notifications.";

describe("the screens' allowed page errors", () => {
  const cases = [
    ["a side panel's row", "queue-panel", []],
    ["a side panel's row in the light theme", "small-window-now-playing-light", []],
    ["a row without side panels", "home", [LOOP]],
    ["a row named like a side panel's row", "queue-panel-extra", [LOOP]],
  ];
  for (const [name, row, left] of cases) {
    it(`the size notices' loop on ${name}`, () => assert.deepEqual(unallowed(allowed, `${LOOP}\nuncaught TypeError: x is undefined`, row), [...left, "uncaught TypeError: x is undefined"]));
  }

  it("a line without rows lets its error pass everywhere", () => {
    const [any] = parseAllowed("^late$  # a reason\n# a comment\n");
    assert.deepEqual(unallowed([any], "late\nearly", "home"), ["early"]);
  });
});
