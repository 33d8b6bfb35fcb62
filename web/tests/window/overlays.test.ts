// The overlay table of the keyboard tests (tests/browser/overlays.ts) in the real window: the
// development build in WebKitGTK with the system's ICU, real key presses and clicks through the X
// server. A row the real window still fails for a known reason (`knownWindowFault`) must fail at the
// focus's return and nowhere else, and fails the run once it passes, so that the mark goes when the
// fault does.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { resolve } from "node:path";
import { control, startFakeService, type FakeService } from "../support/fake-service";
import { checkOverlay, OVERLAYS } from "../browser/overlays";
import { WindowApp } from "./window-surface";

const root = resolve(import.meta.dirname, "../../..");
const build = resolve(root, process.env.QUORVANE_BUILD ?? "build");

let service: FakeService;
const app = new WindowApp();

beforeAll(async () => {
  service = await startFakeService();
  await app.start(resolve(build, "quorvane-desktop"), resolve(root, "scripts/with-dev-keyring.sh"), service.url);
  await app.signIn();
}, 120_000);

afterAll(async () => {
  await app.stop();
  await service?.stop();
});

describe("every overlay from the keyboard, in the real window", () => {
  it.each(OVERLAYS.map((overlay) => [overlay.knownWindowFault ? `${overlay.name} (known fault)` : overlay.name, overlay] as const))(
    "%s",
    async (_, entry) => {
      await control(service.controlUrl, "/reset", {});
      await app.load(entry.path);
      if (!entry.knownWindowFault) {
        await checkOverlay(app.surface, entry);
        return;
      }
      // The known fault, and only it: every step up to the focus's return holds.
      const error = await checkOverlay(app.surface, entry).then(
        () => null,
        (e: unknown) => e,
      );
      if (error === null) throw new Error(`"${entry.name}" passes now: take its knownWindowFault mark away`);
      expect(String(error), `known fault: ${entry.knownWindowFault}`).toContain("focus is back");
    },
  );
});
