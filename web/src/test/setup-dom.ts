// Set-up of the jsdom tests: DOM matchers (toBeInTheDocument, ...) and an
// unmounted tree after each test.
import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";

afterEach(() => {
  cleanup();
});
