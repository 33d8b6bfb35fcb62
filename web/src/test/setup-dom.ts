// Set-up of the jsdom tests: DOM matchers (toBeInTheDocument, ...) and an
// unmounted tree after each test.
import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

// findBy and waitFor give a busy machine 5 s instead of 1 s: a check still fails when the thing never comes.
configure({ asyncUtilTimeout: 5_000 });

afterEach(() => {
  cleanup();
});
