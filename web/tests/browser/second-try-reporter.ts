// Names every page test that passed only when run again, with what failed the first time, so a check
// that fails now and then on a busy machine is told on every run instead of passing unseen.

import type { Reporter, TestCase } from "vitest/node";

export default class SecondTryReporter implements Reporter {
  private readonly names: string[] = [];

  onTestCaseResult(test: TestCase): void {
    if (!test.diagnostic()?.flaky) return;
    const first = test.result().errors?.[0]?.message?.split("\n")[0] ?? "";
    this.names.push(`${test.module.moduleId.replace(/.*\/tests\//, "tests/")} > ${test.fullName}${first ? ` (first: ${first})` : ""}`);
  }

  onTestRunEnd(): void {
    for (const name of this.names) console.log(`passed only on a second try: ${name}`);
  }
}
