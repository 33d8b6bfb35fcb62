import { defineConfig } from "vitest/config";

// The keyboard table in the real window (tests/window/): one program, one fake service, one file at a
// time, inside a private desktop session (tests/e2e/session.sh). No second try: a row that fails in the
// shipping engine is a fault to find.
export default defineConfig({
  test: {
    include: ["tests/window/**/*.test.ts"],
    environment: "node",
    testTimeout: 90_000,
    hookTimeout: 120_000,
    expect: { poll: { timeout: 10_000 } },
    fileParallelism: false,
    maxWorkers: 1,
  },
});
