// Lists the logic tests that meet dates: a test that builds or formats dates itself, or whose subject
// (the file of the same name beside it) does. The test run runs these once more in a far time zone.
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { join } from "node:path";

const datesPattern =
  /new Date\(|Date\.(UTC|parse)|\.(get|set)(Full)?(Year|Month|Date|Day|Hours|TimezoneOffset)\(|Intl\.|toLocale|setSystemTime/;

function* files(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* files(path);
    else yield path;
  }
}

const meetsDates = (path) => existsSync(path) && datesPattern.test(readFileSync(path, "utf8"));

const tests = [...files("src")].filter((path) => path.endsWith(".test.ts"));
const chosen = tests.filter((test) => {
  const subject = test.replace(/\.test\.ts$/, "");
  return meetsDates(test) || meetsDates(`${subject}.ts`) || meetsDates(`${subject}.tsx`);
});
process.stdout.write(chosen.sort().join("\n") + "\n");
