// Names every skipped test with its reason (the note given to `skip`, when there is one), so the run
// lists its skips instead of counting them among the passed.

import type { Reporter, TestCase } from "vitest/node";

export default class SkipReporter implements Reporter {
  private readonly names: string[] = [];

  onTestCaseResult(test: TestCase): void {
    const result = test.result();
    if (result.state !== "skipped") return;
    const file = test.module.moduleId.replace(/.*\/web\//, "");
    this.names.push(`${file} > ${test.fullName} (${result.note || "skipped"})`);
  }

  onTestRunEnd(): void {
    for (const name of this.names) console.log(`skipped: ${name}`);
  }
}
