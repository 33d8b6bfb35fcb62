import { existsSync } from "node:fs";
import { resolve } from "node:path";
import type { TestProject } from "vitest/node";
import { contentSecurityPolicy, startStaticServer } from "../support/static-server";

declare module "vitest" {
  export interface ProvidedContext {
    pageUrl: string;
    fakeServiceUrl: string;
    fakeControlUrl: string;
    /** The loopback port of the file's stand-in for the shell's api scheme (see api-scheme.ts). */
    apiSchemePort: number;
  }
}

const DIST = resolve(import.meta.dirname, "../../dist-dev");
// Each test hands the page the service origin it uses (see browser.ts): the
// fake service on a free port, or a dead loopback port.
const LOOPBACK_SERVICE = "http://127.0.0.1:*";
const LOOPBACK_WS = "ws://127.0.0.1:*";

export default async function setup(project: TestProject) {
  if (!existsSync(resolve(DIST, "index.html"))) {
    throw new Error(`No development build in ${DIST}; run "npm run test:browser".`);
  }
  const site = await startStaticServer(DIST, contentSecurityPolicy(DIST, LOOPBACK_SERVICE, LOOPBACK_WS));
  project.provide("pageUrl", site.url);
  // Every file starts a fake service of its own (file-service.ts) and sees it under these names.
  project.provide("fakeServiceUrl", "");
  project.provide("fakeControlUrl", "");
  project.provide("apiSchemePort", 0);
  return async () => {
    await site.close();
  };
}
