// Fails the build when an HTML document of the output holds an inline script:
// the page runs under a policy that only admits its own script files.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

const root = process.argv[2] ?? "dist";
let failures = 0;

function walk(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path);
    else if (name.endsWith(".html")) check(path);
  }
}

function check(path) {
  const html = readFileSync(path, "utf8");
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    const attributes = match[1] ?? "";
    const content = (match[2] ?? "").trim();
    if (!/\bsrc\s*=/.test(attributes) || content !== "") {
      console.error(`${path}: inline script found: ${match[0].slice(0, 120)}`);
      failures += 1;
    }
  }
  if (/\son[a-z]+\s*=/i.test(html)) {
    console.error(`${path}: inline event handler attribute found`);
    failures += 1;
  }
}

walk(root);
if (failures > 0) process.exit(1);
