import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import { BaseSequencer, type TestSpecification } from "vitest/node";

// Files run side by side, each with its own fake service and browser. A file spends most of its time
// waiting for its page: four of them held under two processors between them (1,514 s of processor time
// over an 851 s run on 8 processors), so three quarters of the processors, at least two.
// QUORVANE_PAGE_WORKERS overrides it.
const workers = Number(process.env.QUORVANE_PAGE_WORKERS) || Math.max(2, Math.floor((availableParallelism() * 3) / 4));

// The files that run the long shared tables (every screen and overlay of a11y-scan.ts in each theme,
// the layout matrix, the keyboard's overlay table) are a few lines each, or open a window per case. On a first run, with no file's duration known yet, Vitest
// starts the larger files first, so these started last and ran on alone at the end; they start first.
// The rest keeps Vitest's order (after a run, the longer first).
const LONG_TABLES = [
  "keyboard.test.ts",
  "keyboard-overlays.test.ts",
  "a11y-dark.test.ts",
  "a11y-dark-overlays.test.ts",
  "a11y-light.test.ts",
  "a11y-light-overlays.test.ts",
  "layout.test.ts",
];
class LongTablesFirst extends BaseSequencer {
  override async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const sorted = await super.sort(files);
    const long = (file: TestSpecification) => LONG_TABLES.some((name) => file.moduleId.endsWith(`/${name}`));
    return [...sorted.filter(long), ...sorted.filter((file) => !long(file))];
  }
}

export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/browser/global-setup.ts"],
    setupFiles: ["tests/browser/file-service.ts"],
    // A case is mostly opening its window and loading the client: 2 s on an idle machine, 15 s at the
    // middle and 35 s at the slow end beside the builds. Two minutes is far past any case that runs,
    // and still ends one that hangs.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // A page on a busy machine can take seconds to show what a check polls for; a poll that would never
    // succeed still fails, after 10 s instead of 1 s.
    expect: { poll: { timeout: 10_000 } },
    // A page test that fails is run once more: a busy machine can starve a page past any wait, and one
    // such stall should not fail the whole run. A test that passes only on its second try is named at
    // the end of the run (and in the run's summary), with what failed the first time; one that fails
    // twice fails.
    retry: 1,
    reporters: ["default", "./tests/browser/second-try-reporter.ts", "./tests/support/skip-reporter.ts"],
    fileParallelism: true,
    sequence: { sequencer: LongTablesFirst },
    maxWorkers: workers,
  },
});
