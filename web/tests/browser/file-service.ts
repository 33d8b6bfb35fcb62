// Gives every page test file a fake service of its own, so that files run side by side without
// seeing each other's failure rules, request logs or changed data. Runs before each file (a setup
// file): the file's `inject("fakeServiceUrl")` and `inject("fakeControlUrl")` answer this one.

import { afterAll } from "vitest";
import { startFakeService } from "../support/fake-service";
import { startSchemeServer } from "./api-scheme";

const service = await startFakeService();
// The desktop shell's api scheme for this file's pages, answered against its service.
const scheme = await startSchemeServer(service.url);
afterAll(async () => {
  await scheme.close();
  await service.stop();
});

// The values `inject` answers live in the worker's state; each file runs in a fresh worker
// context, so setting them here reaches this file alone.
const worker = (globalThis as { __vitest_worker__?: { providedContext?: Record<string, unknown> } }).__vitest_worker__;
if (!worker?.providedContext) {
  throw new Error("The test runner's provided context is missing; the page tests cannot be given their fake service.");
}
worker.providedContext.fakeServiceUrl = service.url;
worker.providedContext.fakeControlUrl = service.controlUrl;
worker.providedContext.apiSchemePort = scheme.port;
