// The real window as a `Surface` (tests/browser/overlays.ts): a test build of the program, driven
// through its control channel (each line a JavaScript expression evaluated in the web view, answered
// with one line of JSON), with real key presses and pointer clicks from the X server's test extension
// (xdotool), which reach the page through GTK and WebKitGTK as a user's do. Runs inside
// tests/e2e/session.sh (a private X display, session bus and window manager).

import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { connect, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll } from "vitest";
import type { Surface, Target } from "../browser/overlays";
import { startFakeService, type FakeService } from "../support/fake-service";

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** One step of a query: CSS, a test id, a role with its accessible name, or the n-th of what was found. */
type Step = { css: string } | { role: string; name?: string | { source: string; flags: string } } | { nth: number };

// Finds the elements of a query in the page. Sent as source with each call (a fresh load loses what
// was installed), so it uses nothing from outside itself. The accessible name is the common part of
// the rules: aria-labelledby, aria-label, a label of a field, else the text; hidden elements are left
// out, as Playwright's role queries leave them out.
function findInPage(steps: Step[]): Element[] {
  const implicit: Record<string, string> = { BUTTON: "button", DIALOG: "dialog", TEXTAREA: "textbox", SELECT: "combobox" };
  const roleOf = (e: Element): string => {
    const explicit = e.getAttribute("role");
    if (explicit) return explicit.split(" ")[0]!;
    if (e.tagName === "A" && e.hasAttribute("href")) return "link";
    if (e.tagName === "INPUT") {
      const type = (e.getAttribute("type") ?? "text").toLowerCase();
      if (["button", "submit", "reset"].includes(type)) return "button";
      if (["text", "email", "search", "url", "tel", "password"].includes(type)) return "textbox";
    }
    return implicit[e.tagName] ?? "";
  };
  const text = (e: Element) => (e.textContent ?? "").replace(/\s+/g, " ").trim();
  const nameOf = (e: Element): string => {
    const by = e.getAttribute("aria-labelledby");
    if (by) return by.split(/\s+/).map((id) => { const x = document.getElementById(id); return x ? (x.getAttribute("aria-label") ?? text(x)) : ""; }).join(" ").trim();
    const label = e.getAttribute("aria-label");
    if (label) return label.trim();
    if ((e as HTMLInputElement).labels?.length) return text((e as HTMLInputElement).labels![0]!);
    return text(e);
  };
  const shown = (e: Element) => {
    if (e.closest("[aria-hidden=true], [hidden], [inert]")) return false;
    const style = getComputedStyle(e);
    return style.visibility !== "hidden" && style.display !== "none" && (e as HTMLElement).getClientRects().length > 0;
  };
  let found: Element[] = [document.documentElement];
  for (const step of steps) {
    if ("nth" in step) {
      const one = found[step.nth];
      found = one ? [one] : [];
      continue;
    }
    let next = [...new Set(found.flatMap((root) => [...root.querySelectorAll("css" in step ? step.css : "*")]))];
    if ("role" in step) {
      const want = step.name;
      const matches = (name: string) =>
        want === undefined ? true : typeof want === "string" ? name.toLowerCase().includes(want.toLowerCase()) : new RegExp(want.source, want.flags).test(name);
      next = next.filter((e) => roleOf(e) === step.role && shown(e) && matches(nameOf(e)));
    }
    found = next;
  }
  return found;
}

// The start of a page call that finds a query's elements: "FIND(steps)..." makes `e` of what follows.
// esbuild may wrap functions in its name helper, which the page is given as a stand-in.
const FIND = `const __name = (f) => f; const e = (${findInPage.toString()})`;

/** Playwright key names as X key names ("Control+Slash" is "ctrl+slash"). */
function xKey(key: string): string {
  const names: Record<string, string> = {
    Enter: "Return", Escape: "Escape", Tab: "Tab", ArrowDown: "Down", ArrowUp: "Up", ArrowLeft: "Left",
    ArrowRight: "Right", Home: "Home", End: "End", ContextMenu: "Menu", Slash: "slash", Space: " ",
    Control: "ctrl", Shift: "shift", Alt: "alt", Meta: "super", "/": "slash",
  };
  return key
    .split("+")
    .map((part) => names[part] ?? (part === " " ? "space" : part))
    .join("+");
}

export class WindowApp {
  private socket!: Socket;
  private answers: ((line: string) => void)[] = [];
  private buffer = "";
  private window = "";
  private readonly home = mkdtempSync(join(tmpdir(), "quorvane-window-"));
  private child?: ChildProcess;

  /** Starts the program against the service at `origin`, with an unlocked keyring, and waits for its page. */
  async start(program: string, keyringScript: string, origin: string): Promise<void> {
    const socketPath = join(this.home, "control.sock");
    const env = {
      ...process.env,
      HOME: join(this.home, "home"),
      XDG_DATA_HOME: join(this.home, "home/.local/share"),
      XDG_CONFIG_HOME: join(this.home, "home/.config"),
      XDG_CACHE_HOME: join(this.home, "home/.cache"),
      XDG_STATE_HOME: join(this.home, "home/.local/state"),
      QUORVANE_DEV_KEYRING: join(this.home, "keyring"),
      QUORVANE_DEV_KEYRING_RUN: join(this.home, "keyring-run"),
      QUORVANE_TEST_SERVICE_ORIGIN: origin,
      QUORVANE_TEST_CONTROL: socketPath,
    };
    this.child = spawn(keyringScript, [program], { env, stdio: "ignore" });
    for (let i = 0; ; i += 1) {
      try {
        this.socket = await new Promise<Socket>((resolve, reject) => {
          const s = connect(socketPath, () => resolve(s));
          s.once("error", reject);
        });
        break;
      } catch {
        if (i > 300 || this.child.exitCode !== null) throw new Error("the program's control channel did not open");
        await sleep(100);
      }
    }
    this.socket.setEncoding("utf8");
    this.socket.on("data", (chunk: string) => {
      this.buffer += chunk;
      for (let end = this.buffer.indexOf("\n"); end >= 0; end = this.buffer.indexOf("\n")) {
        const line = this.buffer.slice(0, end);
        this.buffer = this.buffer.slice(end + 1);
        this.answers.shift()?.(line);
      }
    });
    await this.until("location.protocol === 'shell:' && document.readyState === 'complete'", 30_000);
    const { stdout } = await run("xdotool", ["search", "--sync", "--onlyvisible", "--pid", String(this.child.pid)]);
    this.window = stdout.trim().split("\n")[0]!;
  }

  async stop(): Promise<void> {
    this.socket?.destroy();
    const child = this.child;
    if (child && child.exitCode === null && child.signalCode === null) {
      // Its folder goes once it has exited: until then the program may still write its cache there.
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill();
      await exited;
    }
    rmSync(this.home, { recursive: true, force: true });
  }

  /** The value of a JavaScript expression in the page (a promise is awaited); throws on a page error. */
  async eval<T = unknown>(expression: string): Promise<T> {
    const line = await new Promise<string>((resolve) => {
      this.answers.push(resolve);
      this.socket.write(expression.replace(/\n/g, " ") + "\n");
    });
    const answer = JSON.parse(line) as { ok: boolean; value?: T; error?: string };
    if (!answer.ok) throw new Error(`the page: ${answer.error ?? "no answer"}`);
    return answer.value as T;
  }

  /** Polls an expression until it is true; on timeout the error adds what `describe` (an expression) reads then. */
  async until(expression: string, timeout = 20_000, describe?: string): Promise<void> {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.eval(`!!(${expression})`).catch(() => false);
      if (value === true) return;
      if (Date.now() > end) {
        const seen = describe === undefined ? "" : await this.eval(describe).then(JSON.stringify, (e: Error) => e.message);
        throw new Error(`still not true after ${timeout} ms: ${expression}${seen === "" ? "" : `\nthe page then: ${seen}`}`);
      }
      await sleep(100);
    }
  }

  /** Loads `path` afresh, signed in, and waits for the frame and the test hooks. */
  async load(path: string): Promise<void> {
    await this.eval("(window.__replaced = true, setTimeout(() => location.assign(" + JSON.stringify(path) + "), 0), true)");
    await this.until(
      `!window.__replaced && document.readyState === 'complete' && location.pathname === ${JSON.stringify(new URL(path, "http://window").pathname)} && document.querySelector('[data-testid=title-bar]') && window.__QUORVANE_TEST__ !== undefined`,
      45_000,
      // Which part never came: the old page still there, a load not finished, another place, no frame.
      `({ replaced: !!window.__replaced, readyState: document.readyState, at: location.pathname + location.search, titleBar: !!document.querySelector('[data-testid=title-bar]'), hooks: window.__QUORVANE_TEST__ !== undefined, text: (document.body?.innerText ?? '').slice(0, 200) })`,
    );
    // The window gets the keyboard as a user's click on it would give it.
    await run("xdotool", ["windowactivate", "--sync", this.window]);
  }

  async signIn(): Promise<void> {
    await this.eval(
      "window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'}).then(() => true)",
    );
  }

  /** Lets the page take what was sent: a round of its event loop and a frame. */
  private async settle(): Promise<void> {
    await this.eval("new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(true), 0)))").catch(() => undefined);
  }

  async key(key: string): Promise<void> {
    await run("xdotool", ["key", "--clearmodifiers", xKey(key)]);
    await this.settle();
  }

  async type(text: string): Promise<void> {
    await run("xdotool", ["type", "--delay", "40", text]);
    await this.settle();
  }

  /** A pointer click at the middle of the element: its point in the page, then on the screen. */
  async clickAt(steps: Step[]): Promise<void> {
    const point = await this.eval<[number, number]>(
      `(() => { ${FIND}(${JSON.stringify(steps)})[0]; if (!e) throw new Error("nothing to click"); ` +
        "e.scrollIntoView({ block: 'nearest' }); const r = e.getBoundingClientRect(); " +
        "return [(r.x + r.width / 2) * devicePixelRatio, (r.y + r.height / 2) * devicePixelRatio]; })()",
    );
    const at = await this.geometry();
    await run("xdotool", ["mousemove", String(Math.round(at("X") + point[0])), String(Math.round(at("Y") + point[1])), "click", "1"]);
    await this.settle();
  }

  /** The window's place and size on the screen: X, Y, WIDTH, HEIGHT. */
  private async geometry(): Promise<(name: string) => number> {
    const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", this.window]);
    return (name) => Number(/^(\w+)=(\d+)$/m.exec(stdout.split("\n").find((l) => l.startsWith(`${name}=`)) ?? "")?.[2] ?? 0);
  }

  /** Writes what the web view shows, as PNG, to `path` (the view's pixels: CSS pixels times the device ratio). */
  async snapshot(path: string): Promise<void> {
    await this.settle();
    await this.eval(`:snapshot ${path}`);
  }

  /** Takes the pointer off the window, so that no hover shows in a picture. */
  async pointerAway(): Promise<void> {
    const at = await this.geometry();
    // Below the window when there is room on the screen, else beside it.
    const below = at("Y") + at("HEIGHT") + 5;
    await run("xdotool", ["mousemove", String(at("X") + at("WIDTH") + 5), String(below)]);
    await this.settle();
  }

  /** Rests the pointer on the middle of the element, without a click. */
  async hover(steps: Step[]): Promise<void> {
    const point = await this.eval<[number, number]>(
      `(() => { ${FIND}(${JSON.stringify(steps)})[0]; if (!e) throw new Error("nothing to point at"); ` +
        "const r = e.getBoundingClientRect(); return [(r.x + r.width / 2) * devicePixelRatio, (r.y + r.height / 2) * devicePixelRatio]; })()",
    );
    const at = await this.geometry();
    await run("xdotool", ["mousemove", String(Math.round(at("X") + point[0])), String(Math.round(at("Y") + point[1]))]);
    await this.settle();
  }

  /** Runs `fn` on the query's first element (esbuild's name helper is given a stand-in in the page). */
  async on<R>(steps: Step[], fn: string): Promise<R> {
    return this.eval<R>(
      `(() => { ${FIND}(${JSON.stringify(steps)})[0]; ` +
        `if (!e) throw new Error("nothing matches"); return (${fn})(e); })()`,
    );
  }

  count(steps: Step[]): Promise<number> {
    return this.eval<number>(`(() => { ${FIND}(${JSON.stringify(steps)}); return e.length; })()`);
  }
}

/** The window as the overlay table's `Surface`. */
export function windowSurface(app: WindowApp): Surface {
  const nameStep = (role: string, options?: { name?: string | RegExp }): Step => ({
    role,
    name: options?.name instanceof RegExp ? { source: options.name.source, flags: options.name.flags } : options?.name,
  });
  const target = (steps: Step[]): Target => {
    const present = async (timeout = 30_000) => {
      const end = Date.now() + timeout;
      while ((await app.count(steps)) === 0) {
        if (Date.now() > end) throw new Error(`nothing matches ${JSON.stringify(steps)} after ${timeout} ms`);
        await sleep(100);
      }
    };
    return {
      async waitFor(options = {}) {
        const { timeout = 30_000, state = "visible" } = options;
        if (state === "detached" || state === "hidden") {
          const end = Date.now() + timeout;
          while ((await app.count(steps)) > 0) {
            if (Date.now() > end) throw new Error(`${JSON.stringify(steps)} still there after ${timeout} ms`);
            await sleep(100);
          }
          return;
        }
        await present(timeout);
      },
      async focus() {
        await present();
        await app.on(steps, "(e) => e.focus()");
      },
      async click() {
        await present();
        await app.clickAt(steps);
      },
      async press(key) {
        await present();
        await app.on(steps, "(e) => e.focus()");
        await app.key(key);
      },
      async evaluate(fn) {
        await present();
        return app.on(steps, fn.toString());
      },
      async getAttribute(name) {
        await present();
        return app.on(steps, `(e) => e.getAttribute(${JSON.stringify(name)})`);
      },
      async isVisible() {
        return (await app.count(steps)) > 0;
      },
      first: () => target([...steps, { nth: 0 }]),
      nth: (index) => target([...steps, { nth: index }]),
      getByRole: (role, options) => target([...steps, nameStep(role, options)]),
    };
  };
  return {
    getByRole: (role, options) => target([nameStep(role, options)]),
    getByTestId: (id) => target([{ css: `[data-testid="${id}"]` }]),
    locator: (selector) => target([{ css: selector }]),
    keyboard: { press: (key) => app.key(key), type: (text) => app.type(text) },
    evaluate: (fn) => app.eval(`(() => { const __name = (f) => f; return (${fn.toString()})(); })()`),
  };
}

/** The development build (QUORVANE_BUILD, else build/) against a fake service of its own, started before a
 *  test file's cases and stopped after them. */
export function windowUnderTest(): { app: WindowApp; readonly service: FakeService } {
  const root = resolve(import.meta.dirname, "../../..");
  const build = resolve(root, process.env.QUORVANE_BUILD ?? "build");
  const app = new WindowApp();
  let service: FakeService | undefined;
  beforeAll(async () => {
    service = await startFakeService();
    await app.start(resolve(build, "quorvane-desktop"), resolve(root, "scripts/with-dev-keyring.sh"), service.url);
  }, 120_000);
  afterAll(async () => {
    await app.stop();
    await service?.stop();
  });
  return {
    app,
    get service() {
      if (!service) throw new Error("the fake service is not started yet");
      return service;
    },
  };
}
