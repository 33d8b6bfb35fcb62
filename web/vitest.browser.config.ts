import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

// Files run side by side, each with its own fake service and browser. A file spends most of its time
// waiting for its page: four of them held under two processors between them (1,514 s of processor time
// over an 851 s run on 8 processors), so three quarters of the processors, at least two.
// QUORVANE_PAGE_WORKERS overrides it.
const workers = Number(process.env.QUORVANE_PAGE_WORKERS) || Math.max(2, Math.floor((availableParallelism() * 3) / 4));

export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/browser/global-setup.ts"],
    setupFiles: ["tests/browser/file-service.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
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
    maxWorkers: workers,
  },
});
