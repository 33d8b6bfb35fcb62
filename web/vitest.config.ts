import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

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
        test: { name: "logic", include: ["src/**/*.test.ts"], environment: "node" },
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
