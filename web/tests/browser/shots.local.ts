import { resolve } from "node:path";
import { startFakeService } from "../support/fake-service";
import { contentSecurityPolicy, startStaticServer } from "../support/static-server";
import { openDesktop } from "./desktop";

const DIST = resolve(import.meta.dirname, "../../dist-dev");
const service = await startFakeService();
const site = await startStaticServer(DIST, contentSecurityPolicy(DIST, "http://127.0.0.1:47831", "ws://127.0.0.1:47831"));
const out = process.argv[2] ?? "/tmp/fc-shots";
try {
  const desktop = await openDesktop(service.url, { prepare: (b) => b.signInAs("demo@quorvane.test") });
  const { page } = desktop;
  await page.goto(site.url + "/home");
  await page.getByTestId("title-bar").waitFor({ timeout: 20000 });
  await page.waitForTimeout(800);
  await page.screenshot({ path: `${out}/home.png` });
  await page.getByRole("button", { name: "Account menu" }).click();
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${out}/account-menu.png` });
  await page.keyboard.press("Escape");
  await page.evaluate(() => window.__QUORVANE_TEST__!.ui.getState().showError("Could not update Liked Songs."));
  await page.evaluate(() => window.__QUORVANE_TEST__!.showContextMenu(1200, 700, ["Add to queue", "-", "!Go to radio", "Share"]));
  await page.waitForTimeout(400);
  await page.screenshot({ path: `${out}/toast-menu.png` });
  await page.keyboard.press("Escape");
  await page.goto(site.url + "/playlist/abc");
  await page.waitForTimeout(1000);
  await page.screenshot({ path: `${out}/playlist.png` });
  await desktop.close();
  const out2 = await openDesktop(service.url);
  await out2.page.goto(site.url + "/");
  await out2.page.waitForTimeout(1500);
  await out2.page.screenshot({ path: `${out}/login.png` });
  await out2.close();
} finally {
  await site.close();
  await service.stop();
}
