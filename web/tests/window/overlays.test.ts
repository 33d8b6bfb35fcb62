// The overlay table of the keyboard tests (tests/browser/overlays.ts) in the real window: the
// development build in WebKitGTK with the system's ICU, real key presses and clicks through the X
// server. A row with a known fault (`knownFault`) must fail at the focus's return and nowhere else.

import { afterAll, beforeAll, describe, it } from "vitest";
import { resolve } from "node:path";
import { control, startFakeService, type FakeService } from "../support/fake-service";
import { checkRow, OVERLAYS } from "../browser/overlays";
import { WindowApp, windowSurface } from "./window-surface";

const root = resolve(import.meta.dirname, "../../..");
const build = resolve(root, process.env.QUORVANE_BUILD ?? "build");

let service: FakeService;
const app = new WindowApp();

beforeAll(async () => {
  service = await startFakeService();
  await app.start(resolve(build, "quorvane-desktop"), resolve(root, "scripts/with-dev-keyring.sh"), service.url);
}, 120_000);

afterAll(async () => {
  await app.stop();
  await service?.stop();
});

describe("every overlay from the keyboard, in the real window", () => {
  it.each(OVERLAYS.map((overlay) => [overlay.knownFault ? `${overlay.name} (known fault)` : overlay.name, overlay] as const))(
    "%s",
    async (_, entry) => {
      // The service's data as it started (a reset also ends every session: sign in again).
      await control(service.controlUrl, "/reset", {});
      await app.signIn();
      await app.load(entry.path);
      await checkRow(windowSurface(app), entry);
    },
  );
});
