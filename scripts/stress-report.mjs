// The table of scripts/test-stress.sh: reads the rounds' results in a folder (pages-N.json from
// Vitest's JSON reporter, e2e-N.xml from CTest's JUnit output) and prints each case that failed at
// least once, with its failures out of its runs and the report of its first failure.
//   node scripts/stress-report.mjs FOLDER
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const folder = process.argv[2];
const cases = new Map(); // name -> { runs, failures, first }
const rounds = new Set();

function record(name, round, failed, report) {
  const c = cases.get(name) ?? { runs: 0, failures: 0, first: null };
  c.runs += 1;
  if (failed) {
    c.failures += 1;
    c.first ??= { round, report };
  }
  cases.set(name, c);
}

// The lines that tell what failed: from the first assertion message on, at most `max` lines.
function excerpt(text, max = 25) {
  const lines = text.replace(/\r/g, "").split("\n");
  let from = lines.findIndex((l) => /Failure|Error|error:|Timeout|timed out/i.test(l));
  if (from < 0) from = Math.max(0, lines.length - max);
  return lines.slice(from, from + max).join("\n").trimEnd();
}

function unescapeXml(s) {
  return s
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, "&");
}

for (const file of readdirSync(folder).sort()) {
  const m = /^(pages|e2e)-(\d+)\.(json|xml)$/.exec(file);
  if (!m) continue;
  const round = Number(m[2]);
  rounds.add(`${m[1]} ${round}`);
  const text = readFileSync(join(folder, file), "utf8");
  if (m[1] === "pages") {
    const result = JSON.parse(text);
    // Vitest's JSON gives a time-out no message of its own; its log says what failed first.
    let log = [];
    try {
      log = readFileSync(join(folder, `pages-${round}.log`), "utf8").split("\n");
    } catch {
      // No log: the JSON's messages alone.
    }
    const heading = (where, title) => {
      const at = log.findIndex((l) => l.startsWith(` FAIL  ${where} > `) && l.endsWith(` > ${title}`));
      if (at < 0) return "";
      // Cases that failed alike are listed one under the other, above their one message.
      let next = at + 1;
      while (log[next]?.startsWith(" FAIL  ")) next += 1;
      return log[next] ? `${log[next]}\n` : "";
    };
    for (const f of result.testResults ?? []) {
      const where = f.name.replace(/.*\/web\//, "");
      const tests = (f.assertionResults ?? []).filter((t) => t.status === "passed" || t.status === "failed");
      for (const t of tests) {
        const failed = t.status === "failed";
        const message = failed ? excerpt((t.failureMessages ?? []).join("\n")) : "";
        const first = failed ? heading(where, t.title) : "";
        const report = first && !message.startsWith(first.trim()) && !first.includes(message.split("\n")[0]) ? first + message : message;
        record(`${where} > ${t.fullName}`, round, failed, report);
      }
      // A file that failed outside its tests (it did not load, a hook failed).
      if (f.status === "failed" && !tests.some((t) => t.status === "failed")) {
        record(`${where} (the file)`, round, true, excerpt(f.message ?? ""));
      }
    }
  } else {
    for (const t of text.matchAll(/<testcase name="([^"]*)"[^>]*status="([^"]*)"[^>]*>([\s\S]*?)<\/testcase>/g)) {
      const [, name, status, body] = t;
      if (status !== "run" && status !== "fail") continue;
      const output = /<system-out>([\s\S]*?)<\/system-out>/.exec(body)?.[1] ?? "";
      record(unescapeXml(name), round, status === "fail", excerpt(unescapeXml(output)));
    }
  }
}

const failing = [...cases.entries()].filter(([, c]) => c.failures > 0).sort((a, b) => b[1].failures / b[1].runs - a[1].failures / a[1].runs);
console.log(`\n== stress: ${cases.size} cases over ${rounds.size} part-rounds; ${failing.length} failed at least once`);
if (failing.length > 0) {
  console.log("failures/runs  rate   case");
  for (const [name, c] of failing) {
    console.log(`${`${c.failures}/${c.runs}`.padEnd(13)}  ${`${Math.round((100 * c.failures) / c.runs)}%`.padEnd(5)}  ${name}`);
  }
  for (const [name, c] of failing) {
    console.log(`\n-- ${name}: first failed in round ${c.first.round}`);
    console.log(c.first.report || "(no report)");
  }
}
