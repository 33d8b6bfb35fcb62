// Dates, times and numbers are formatted through lib/intl: the engine's shortcuts and formatters made
// per call are refused everywhere else in the page's code.

import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { ESLint } from "eslint";

const webDir = path.resolve(import.meta.dirname, "..");
const eslint = new ESLint({ cwd: webDir, overrideConfigFile: path.join(webDir, "eslint.config.js") });
const refusals = async (file, code) =>
  (await eslint.lintText(code, { filePath: path.join(webDir, file) }))[0].messages.filter((m) => m.ruleId === "no-restricted-syntax").length;

describe("formatters come from lib/intl", () => {
  const refused = [
    ["a date's shortcut", "new Date().toLocaleDateString('en-US');"],
    ["a time's shortcut", "new Date(0).toLocaleTimeString(undefined, { hour: '2-digit' });"],
    ["a number's shortcut", "const n = 5; export const t = n.toLocaleString();"],
    ["a date formatter made in place", "export const f = (d: Date) => new Intl.DateTimeFormat('en-US').format(d);"],
    ["a formatter made without new", "export const z = Intl.DateTimeFormat().resolvedOptions().timeZone;"],
    ["a relative-time formatter", "export const r = new Intl.RelativeTimeFormat(undefined, { numeric: 'auto' });"],
  ];
  for (const [name, code] of refused) {
    it(`refuses ${name} in a screen`, async () => assert.equal(await refusals("src/features/stats/x.tsx", code), 1));
    it(`lets ${name} be in lib/intl and in tests`, async () => {
      assert.equal(await refusals("src/lib/intl.ts", code), 0);
      assert.equal(await refusals("src/features/stats/x.test.ts", code), 0);
    });
  }
  it("lets a collator be made, once, anywhere", async () =>
    assert.equal(await refusals("src/features/sidebar/x.ts", "export const c = new Intl.Collator(undefined, { sensitivity: 'base' });"), 0));
});
