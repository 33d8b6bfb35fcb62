import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/smoke/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/smoke/global-setup.ts"],
    testTimeout: 120_000,
    hookTimeout: 60_000,
    reporters: ["default", "./tests/support/skip-reporter.ts"],
  },
});
