// The visits of one desktop session (scripts/screen-rows.sh starts its fake service, keyring and
// window, then this): every named row of scripts/screenshots.table in table order, dark visits first,
// driven over one connection to the window's control channel. Each line sent is a JavaScript
// expression evaluated in the web view (a promise is awaited), answered with one line of JSON.
//   node scripts/screen-rows.mjs SOCKET APP_PID APP_LOG MODE OUT ROW...
// MODE "pictures" writes OUT/ROW.png, "check" writes none. Prints "screens: [SCREENS_LABEL: ]ROW: ok
// (S s)" or "...: FAILED (S s, ROUTE):" and what was seen, a line each; exits 1 when any failed.
import { readFileSync } from "node:fs";
import { connect } from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseAllowed, unallowed } from "./screen-errors.mjs";

const here = join(dirname(fileURLToPath(import.meta.url)), "..");
const [socketPath, appPidText, appLog, mode, out, ...rows] = process.argv.slice(2);
const appPid = Number(appPidText);
const say = `screens: ${process.env.SCREENS_LABEL ? `${process.env.SCREENS_LABEL}: ` : ""}`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const appAlive = () => {
  try {
    process.kill(appPid, 0);
    return true;
  } catch {
    return false;
  }
};
// A step that fails outside the checks (the control channel gone, say) ends the session: say where, and
// whether the app is still there, so that the rows it never reached are not a mystery.
function stop(why) {
  console.error(`screens: ${why}`);
  if (!appAlive()) {
    console.error("screens: the app ended");
    try {
      console.error(readFileSync(appLog, "utf8").split("\n").slice(-30).join("\n"));
    } catch {
      /* no log to show */
    }
  }
  process.exit(1);
}

// --- the control channel ------------------------------------------------------------------------------

let socket;
const waiting = [];
let buffer = "";
async function open() {
  for (let i = 0; ; i += 1) {
    try {
      socket = await new Promise((resolve, reject) => {
        const s = connect(socketPath, () => resolve(s));
        s.once("error", reject);
      });
      break;
    } catch {
      if (i >= 300 || !appAlive()) stop("the window's control channel did not open");
      await sleep(100);
    }
  }
  socket.setEncoding("utf8");
  socket.on("data", (chunk) => {
    buffer += chunk;
    for (let end = buffer.indexOf("\n"); end >= 0; end = buffer.indexOf("\n")) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      waiting.shift()?.(line);
    }
  });
  socket.on("close", () => stop("the control channel closed"));
  socket.on("error", (e) => stop(`the control channel failed: ${e.message}`));
}

/** The answer to one expression: { ok, value } or { ok: false, error }. */
async function ctl(expression) {
  const line = await new Promise((resolve) => {
    waiting.push(resolve);
    socket.write(expression.replace(/\n/g, " ") + "\n");
  });
  try {
    return JSON.parse(line);
  } catch {
    return { ok: false, error: line.trim() || "no answer from the window" };
  }
}
/** The value of an expression as a text; a refused answer is a text too ("error: ..."), for the row to report. */
async function ctlText(expression) {
  const a = await ctl(expression);
  return a.ok ? String(a.value) : `error: ${a.error}`;
}
const isTrue = async (expression) => (await ctl(expression)).value === true;

// Polls a JavaScript condition until it is true (about 30 s at most).
async function waitFor(condition) {
  for (let i = 0; i < 150; i += 1) {
    if (await isTrue(`!!(${condition})`)) return true;
    if (!appAlive()) stop("the app ended");
    await sleep(200);
  }
  return false;
}

// --- what a visit installs and reads -----------------------------------------------------------------

// Page helpers for the table's actions; installed after every load. A helper that finds nothing to act
// on throws, so that the row fails naming what it looked for.
const helpers = `(window.shot = {
  settle: async () => {
    /* a screen still loading shows a busy placeholder: wait for it to go, a few seconds at most */
    for (let i = 0; i < 40 && document.querySelector("[aria-busy=true]"); i++) await new Promise((r) => setTimeout(r, 200));
    await document.fonts.ready;
    const loaded = (i) => /* a lazy picture out of view never loads: a few seconds at most */ i.complete ? null : new Promise((r) => { i.addEventListener("load", r); i.addEventListener("error", r); setTimeout(r, 5000); });
    await Promise.all([...document.images].map(loaded));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    /* entrance animations (style changes frame by frame, or animations with an end) and late content:
       wait for the page to keep still for 400 ms, a few seconds at most */
    let changed = Date.now();
    const watch = new MutationObserver(() => { changed = Date.now(); });
    watch.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    const moving = () => document.getAnimations().some((a) => a.playState === "running" && a.effect && a.effect.getComputedTiming().iterations !== Infinity);
    for (const start = Date.now(); Date.now() - start < 5000; ) {
      await new Promise((r) => setTimeout(r, 100));
      if (moving()) changed = Date.now();
      else if (Date.now() - changed >= 400) break;
    }
    watch.disconnect();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;
  },
  /* the first element that pick() gives: on a busy machine what a row acts on may come after the
     route has settled, so it is waited for, 15 s at most, and then the row fails naming it */
  waitFor: async (pick, what) => {
    for (const start = Date.now(); ; await new Promise((r) => setTimeout(r, 100))) {
      const e = pick();
      if (e) return e;
      if (Date.now() - start > 15000) throw new Error(\`\${what} after 15 s\`);
    }
  },
  find: (selector) => shot.waitFor(() => document.querySelector(selector), \`nothing matches \${selector}\`),
  click: async (selector) => { (await shot.find(selector)).click(); return true; },
  /* the element with this exact text among those the selector matches */
  clickText: async (selector, text) => {
    const e = await shot.waitFor(() => [...document.querySelectorAll(selector)].find((x) => x.textContent.trim() === text), \`no \${selector} reads "\${text}"\`);
    e.click();
    return true;
  },
  fill: async (selector, value) => {
    const e = await shot.find(selector);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(e, value);
    e.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  },
  key: async (key, modifiers = {}) => {
    (document.activeElement || document.body).dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers }));
    return true;
  },
}, true)`;

// What the screen shows or said that is a fault, a line each: the error boundary's message, and the
// page's errors since the last look (the list empties as it is read).
const faults = `(() => {
  const said = (window.__QUORVANE_PAGE_ERRORS__ || []).splice(0);
  const shown = [...document.querySelectorAll("[role=alert]")].map((e) => e.textContent.trim()).filter((t) => t.startsWith("Something went wrong"));
  return [...shown.map((t) => \`the screen shows "\${t}"\`), ...said].join("\\n");
})()`;

// The allowed messages of scripts/screen-errors.allow (see scripts/screen-errors.mjs).
const allowed = (() => {
  try {
    return parseAllowed(readFileSync(join(here, "scripts/screen-errors.allow"), "utf8"));
  } catch {
    return [];
  }
})();

// --- the visits ------------------------------------------------------------------------------------

const table = readFileSync(join(here, "scripts/screenshots.table"), "utf8")
  .split("\n")
  .map((line) => {
    const [name = "", state = "", route = "", ...action] = line.split("|");
    return { name: name.trim(), state: state.trim(), route: route.trim(), action: action.join("|").trim() };
  })
  .filter((row) => row.name !== "" && !row.name.startsWith("#"));
const wanted = new Set(rows);

await open();
if (!(await waitFor("location.protocol === 'shell:' && document.readyState === 'complete'"))) stop("the window did not load");

let session = "";
let count = 0;
let failed = 0;
for (const theme of ["dark", "light"]) {
  const suffix = theme === "light" ? "-light" : "";
  for (const { name, state, route, action } of table) {
    if (!wanted.has(name + suffix)) continue;
    if (theme === "light" && state !== "in") continue;
    const started = performance.now();
    const problems = [];
    if (state !== session) {
      const call =
        state === "in"
          ? "window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'}).then(() => true)"
          : "window.__SHELL_INTERNALS__.invoke('auth_logout').then(() => true)";
      if (!(await ctl(call)).ok) problems.push(state === "in" ? "signing in failed" : "signing out failed");
      session = state;
    }
    // The window's state outlives the fresh load below: a row that left the window as the mini player,
    // or in fullscreen (the full-screen player), gives the normal window back first. Else the next row
    // would start full-screen, and a mini player entered from there would faithfully come back to it.
    await ctl("(async () => { if (window.innerWidth < 900 && window.__QUORVANE_TEST__) await window.__QUORVANE_TEST__.toggleMiniPlayer(); return true; })()");
    // A row that made the window smaller (the smallest window's rows) gives its default size back.
    if (await isTrue("window.innerWidth < 1280 || window.innerHeight < 820")) {
      await ctl("window.__SHELL_INTERNALS__.invoke('plugin:window|set_size', {label: 'main', value: {type: 'Logical', width: 1280, height: 820}}).then(() => true)");
      if (!(await waitFor("window.innerWidth >= 1280 && window.innerHeight >= 820"))) problems.push("the window did not get its default size back");
    }
    if (await isTrue("window.__SHELL_INTERNALS__.invoke('plugin:window|is_fullscreen', {label: 'main'})")) {
      await ctl("window.__SHELL_INTERNALS__.invoke('window_set_fullscreen', {enter: false}).then(() => true)");
      if (!(await waitFor("window.innerHeight < screen.height"))) problems.push("the window stayed in fullscreen");
    }
    // A fresh load of the route, so every visit starts from the same state. The mark set on the page
    // before tells the new page from the old one, which may already be at the same route.
    await ctl(`(window.__replaced = true, setTimeout(() => location.assign(${JSON.stringify(route)}), 0), true)`);
    if (!(await waitFor(`!window.__replaced && location.pathname + location.search === ${JSON.stringify(route)} && document.readyState === 'complete'`))) {
      problems.push(`the page did not reach ${route} (it is at ${await ctlText("location.pathname + location.search")})`);
    }
    await ctl(helpers);
    // The theme as the appearance setting gives it (signed in only: signed out shows the defaults).
    if (state === "in") {
      // The test hooks load after the first paint: wait for them, then for the theme to apply.
      const applied = (await waitFor("window.__QUORVANE_TEST__ !== undefined")) && (await isTrue(`__QUORVANE_TEST__.setTheme('${theme}')`));
      if (!applied) problems.push(`the ${theme} theme did not apply`);
    }
    await ctl("shot.settle()");
    if (action !== "") {
      const answer = await ctlText(`Promise.resolve(${action}).then(() => shot.settle())`);
      if (answer !== "true") problems.push(`its action failed: ${answer.replace(/^error: /, "")}`);
    }
    problems.push(...unallowed(allowed, await ctlText(faults), name + suffix));
    if (mode === "pictures") {
      if ((await ctl(`:snapshot ${out}/${name}${suffix}.png`)).ok) count += 1;
      else problems.push("no picture");
    }
    const secs = ((performance.now() - started) / 1000).toFixed(1);
    if (problems.length === 0) {
      console.log(`${say}${name}${suffix}: ok (${secs} s)`);
    } else {
      failed += 1;
      console.log(`${say}${name}${suffix}: FAILED (${secs} s, ${route}):`);
      for (const p of problems) console.log(`  ${p}`);
    }
  }
}
if (mode === "pictures") console.log(`screens: ${count} pictures written to ${out}`);
socket.removeAllListeners("close");
socket.destroy();
process.exit(failed === 0 ? 0 : 1);
