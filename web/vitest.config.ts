import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

const ZONE_TESTS = [
  "src/features/insights/stats/model.test.ts",
  "src/features/insights/archive/model.test.ts",
  "src/features/insights/months.test.ts",
  "src/features/insights/local-days.test.ts",
  "src/features/account/account.test.ts",
  "src/features/collection/playlist/playlist-format.test.ts",
  "src/lib/intl.test.ts",
];

// Logic tests (*.test.ts) run in Node; component and hook tests (*.test.tsx)
// run in jsdom with React Testing Library (see src/test/render.tsx).
export default defineConfig({
  plugins: [react()],
  test: {
    // Simulated typing in jsdom is slow on a busy machine; the 5 s default turns load into failures.
    testTimeout: 30_000,
    // Worker threads start and load modules with less processor time than child processes (each file
    // still gets a fresh module graph and environment).
    pool: "threads",
    // No retry: a logic or component test that fails now and then is a fault to find.
    retry: 0,
    reporters: ["default", "./tests/support/skip-reporter.ts"],
    projects: [
      {
        extends: true,
        test: { name: "logic", include: ["src/**/*.test.ts"], exclude: ZONE_TESTS, environment: "node" },
      },
      {
        // Tests that move the time zone (process.env.TZ) run in processes of their own: a worker
        // thread keeps its process's zone whatever it sets.
        extends: true,
        test: { name: "zones", include: ZONE_TESTS, environment: "node", pool: "forks" },
      },
      {
        extends: true,
        test: {
          name: "dom",
          include: ["src/**/*.test.tsx"],
          environment: "jsdom",
          setupFiles: ["src/test/setup-dom.ts"],
        },
      },
    ],
  },
});
