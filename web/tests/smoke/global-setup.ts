import type { TestProject } from "vitest/node";
import { startFakeService } from "../support/fake-service";

declare module "vitest" {
  export interface ProvidedContext {
    fakeServiceUrl: string;
    fakeControlUrl: string;
  }
}

export default async function setup(project: TestProject) {
  const service = await startFakeService();
  project.provide("fakeServiceUrl", service.url);
  project.provide("fakeControlUrl", service.controlUrl);
  return () => service.stop();
}
