// The page errors that the screen visits let pass: scripts/screen-errors.allow holds one a line, an
// extended regular expression matched against the error's text, then "  # " and the reason it is not
// a fault. A line that starts with "rows:" and a regular expression (no spaces) lets the error pass
// only on the rows whose names (with "-light" for the light theme's visits) it matches.

/** The allowances of an allow file's text. */
export function parseAllowed(text) {
  return text
    .split("\n")
    .filter((line) => !/^\s*#/.test(line))
    .map((line) => line.replace(/\s+#.*$/, ""))
    .filter((line) => line.trim() !== "")
    .map((line) => {
      const scoped = /^rows:(\S+)\s+(.*)$/.exec(line);
      return scoped ? { rows: new RegExp(scoped[1]), pattern: new RegExp(scoped[2]) } : { rows: null, pattern: new RegExp(line) };
    });
}

/** The lines of `text` (the page's errors, a line each) that no allowance lets pass on the row `row`. */
export function unallowed(allowed, text, row) {
  return text
    .split("\n")
    .filter((line) => line !== "" && !allowed.some(({ rows, pattern }) => (rows === null || rows.test(row)) && pattern.test(line)));
}
