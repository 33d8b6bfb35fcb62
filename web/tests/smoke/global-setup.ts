import type { TestProject } from "vitest/node";
import { startFakeService } from "../support/fake-service";

declare module "vitest" {
  export interface ProvidedContext {
    fakeServiceUrl: string;
  }
}

export default async function setup(project: TestProject) {
  const service = await startFakeService();
  project.provide("fakeServiceUrl", service.url);
  return () => service.stop();
}
