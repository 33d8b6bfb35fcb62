import { existsSync } from "node:fs";
import { resolve } from "node:path";
import type { TestProject } from "vitest/node";
import { startFakeService } from "../support/fake-service";
import { contentSecurityPolicy, startStaticServer } from "../support/static-server";

declare module "vitest" {
  export interface ProvidedContext {
    pageUrl: string;
    fakeServiceUrl: string;
    fakeControlUrl: string;
  }
}

const DIST = resolve(import.meta.dirname, "../../dist-dev");
// Origins compiled into the development build (see .env.development).
const DEV_SERVICE_ORIGIN = "http://127.0.0.1:47831";
const DEV_WS_ORIGIN = "ws://127.0.0.1:47831";

export default async function setup(project: TestProject) {
  if (!existsSync(resolve(DIST, "index.html"))) {
    throw new Error(`No development build in ${DIST}; run "npm run test:browser".`);
  }
  const service = await startFakeService();
  const site = await startStaticServer(DIST, contentSecurityPolicy(DIST, DEV_SERVICE_ORIGIN, DEV_WS_ORIGIN));
  project.provide("pageUrl", site.url);
  project.provide("fakeServiceUrl", service.url);
  project.provide("fakeControlUrl", service.controlUrl);
  return async () => {
    await site.close();
    await service.stop();
  };
}
