// A stand-in for the desktop shell in headless Chromium. Before the page
// runs, the shell's own bridge script is injected over a stand-in for the web
// view's message channel, so `__SHELL_INTERNALS__` is the real one; its
// commands reach this process, which answers the sign-in
// commands against the fake service (as the native session does), answers
// window operations with a small fake window, and records every command. The
// user agent is one for which the page's transport uses "http://api.localhost",
// and the browser context carries that origin to the fake service.

import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { BrowserContext, BrowserContextOptions, Page } from "playwright-core";
import { afterEach, beforeAll, inject } from "vitest";
import { control } from "../support/fake-service";
import { API_SCHEME_ORIGIN, CONNECTION_LOST, routeScheme } from "./api-scheme";
import { fileChromium, openBrowser, type Browser } from "./browser";

/** A user agent for which the page sends service requests to "http://api.localhost". */
export const BRIDGE_USER_AGENT =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36";
export { API_SCHEME_ORIGIN };

const UNEXPECTED_ANSWER = "The server returned an unexpected answer.";

export interface RecordedCommand {
  command: string;
  args: Record<string, unknown>;
}

/** What a command handler answers: a value, or a rejection with the raw error value. */
export type CommandAnswer = { ok: true; value: unknown } | { ok: false, error: unknown };
export type CommandHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

/** Thrown by a handler to reject the command with exactly this value. */
export class Rejection {
  constructor(readonly value: unknown) {}
}

interface Session {
  accessToken: string;
  refreshToken: string;
  expiresAtMs: number;
}

interface PendingOAuth {
  provider: string;
  verifier: string;
  authorizeUrl: string;
  settle: (answer: CommandAnswer) => void;
}

export interface WindowState {
  maximized: boolean;
  fullscreen: boolean;
  minimized: boolean;
  visible: boolean;
  alwaysOnTop: boolean;
  resizable: boolean;
  size: { width: number; height: number };
  position: { x: number; y: number };
  scaleFactor: number;
}

const WINDOW_COMMAND = /^(plugin:window\||window_|app_quit$)/;

/** The stem of a track id in offline file names, as the shell makes it. */
export function offlineStem(trackId: string): string {
  return Array.from(trackId)
    .slice(0, 160)
    .map((ch) => (/^[A-Za-z0-9-]$/.test(ch) ? ch : "_"))
    .join("");
}

const OFFLINE_NAME = /^(?!\.)[A-Za-z0-9._-]{1,200}$/;
const PROGRESS_STEP = 262_144;

/**
 * The shell's offline commands over an in-memory directory: downloads fetch
 * their address (the fake service's stream URLs) and keep only the size;
 * artwork is recorded without being fetched.
 */
export class OfflineStandIn {
  readonly directory = "/home/listener/.local/share/in.quorvane.desktop/offline";
  /** File name -> size in bytes. */
  readonly files = new Map<string, number>();
  /** What `offline_free_bytes` answers (the shell answers null). */
  freeBytes: number | null = null;
  /** Progress reports sent, in order. */
  readonly progress: { trackId: string; received: number; total: number }[] = [];
  private readonly cancels = new Map<string, { cancelled: boolean }>();
  private gate: { promise: Promise<void>; open: () => void } | null = null;

  /** Downloads stop after their first progress report until `release`. */
  hold(): void {
    if (this.gate) return;
    let open = () => {};
    const promise = new Promise<void>((resolve) => (open = resolve));
    this.gate = { promise, open };
  }

  release(): void {
    this.gate?.open();
    this.gate = null;
  }

  /** Answers an offline command, or undefined when `command` is not one. */
  async answer(command: string, args: Record<string, unknown>, emit: (event: string, payload: unknown) => Promise<void>): Promise<CommandAnswer | undefined> {
    const ok = (value: unknown = null): CommandAnswer => ({ ok: true, value });
    const failure = (code: string, message: string): CommandAnswer => ({ ok: false, error: { code, message } });
    switch (command) {
      case "offline_directory":
        return ok(this.directory);
      case "offline_free_bytes":
        return ok(this.freeBytes);
      case "offline_files":
        return ok([...this.files.keys()]);
      case "offline_verify":
        return ok(this.files.get(String(args.fileName)) === args.bytes);
      case "offline_remove": {
        const name = String(args.fileName ?? "");
        if (!OFFLINE_NAME.test(name)) return failure("unavailable", "Not a downloaded song.");
        this.files.delete(name);
        return ok();
      }
      case "offline_cancel": {
        const flag = this.cancels.get(String(args.trackId));
        if (flag) flag.cancelled = true;
        return ok();
      }
      case "offline_save_artwork": {
        const url = String(args.url ?? "");
        if (!URL.canParse(url)) return failure("unavailable", "Not a valid address.");
        if (new URL(url).protocol !== "https:") return failure("unavailable", "Not a web address.");
        const name = `${offlineStem(String(args.trackId))}.art`;
        this.files.set(name, 1);
        return ok(name);
      }
      case "offline_download":
        return this.download(String(args.trackId ?? ""), String(args.url ?? ""), emit);
      default:
        return undefined;
    }
  }

  private async download(trackId: string, url: string, emit: (event: string, payload: unknown) => Promise<void>): Promise<CommandAnswer> {
    const failure = (code: string, message: string): CommandAnswer => ({ ok: false, error: { code, message } });
    if (!URL.canParse(url)) return failure("unavailable", "The song's source is not a valid address.");
    if (!["http:", "https:"].includes(new URL(url).protocol)) return failure("unavailable", "The song's source is not a web address.");
    const flag = { cancelled: false };
    this.cancels.set(trackId, flag);
    try {
      let response: Response;
      try {
        response = await fetch(url);
      } catch {
        return failure("network", "Connection lost.");
      }
      if (response.status === 401 || response.status === 403) return failure("forbidden", "This song can't be downloaded.");
      if (!response.ok || !response.body) return failure("unavailable", "The song's source did not answer.");
      const total = Number(response.headers.get("content-length") ?? 0) || 0;
      const reader = response.body.getReader();
      let received = 0;
      let reported = 0;
      let held = false;
      for (;;) {
        if (flag.cancelled) {
          await reader.cancel().catch(() => {});
          return failure("cancelled", "Cancelled.");
        }
        const chunk = await reader.read();
        if (chunk.done) break;
        received += chunk.value.byteLength;
        // As the shell does: a report each time another 262,144 bytes have arrived, with the bytes so far.
        if (received - reported >= PROGRESS_STEP) {
          reported = received - ((received - reported) % PROGRESS_STEP);
          const report = { trackId, received, total };
          this.progress.push(report);
          await emit("offline://progress", report).catch(() => {});
        }
        if (!held && reported > 0 && this.gate) {
          held = true;
          await this.gate.promise;
        }
      }
      if (received === 0 || (total > 0 && received !== total)) return failure("corrupt", "The download was incomplete.");
      const fileName = `${offlineStem(trackId)}.audio`;
      this.files.set(fileName, received);
      return { ok: true, value: { fileName, bytes: received } };
    } finally {
      if (this.cancels.get(trackId) === flag) this.cancels.delete(trackId);
    }
  }
}

export class TestBridge {
  readonly commands: RecordedCommand[] = [];
  readonly window: WindowState = {
    maximized: false,
    fullscreen: false,
    minimized: false,
    visible: true,
    alwaysOnTop: false,
    resizable: true,
    size: { width: 1280, height: 820 },
    position: { x: 320, y: 130 },
    scaleFactor: 1,
  };
  /** What `window_color_scheme` answers; change it and emit "quorvane://color-scheme" to switch. */
  colorScheme: "dark" | "light" | "default" = "default";
  /** The offline commands and their in-memory directory. */
  readonly offline = new OfflineStandIn();
  private session: Session | null = null;
  private readonly overrides = new Map<string, CommandHandler>();
  private pendingOAuth: PendingOAuth | null = null;
  private pages: Page[] = [];

  constructor(readonly serviceUrl: string) {}

  /** Answers a command with this handler instead of the built-in behaviour. */
  handle(command: string, handler: CommandHandler): void {
    this.overrides.set(command, handler);
  }

  /** The recorded commands of one name, in order. */
  calls(command: string): Record<string, unknown>[] {
    return this.commands.filter((c) => c.command === command).map((c) => c.args);
  }

  /** The window commands (window plug-in, window_*, app_quit), in order. */
  windowCommands(): RecordedCommand[] {
    return this.commands.filter((c) => WINDOW_COMMAND.test(c.command));
  }

  /** Whether a native session is held, as `auth_has_session` would answer. */
  get signedIn(): boolean {
    return this.session !== null;
  }

  /** Signs an account in natively, as a restored session would be. */
  async signInAs(email: string, password = "correct horse battery"): Promise<void> {
    const answer = await this.signIn("/api/v1/auth/login", { email, password });
    if (!answer.ok) throw new Error(`sign-in of ${email} failed: ${String(answer.error)}`);
  }

  /** Delivers a native event to every page of the context. */
  async emit(event: string, payload: unknown): Promise<void> {
    for (const page of this.pages) {
      if (page.isClosed()) continue;
      await page.evaluate(
        ([name, text]) => (window as unknown as { __testBridgeEmit: (n: string, t: string) => void }).__testBridgeEmit(name, text),
        [event, JSON.stringify(payload ?? null)] as const,
      );
    }
  }

  /** The browser sign-in in progress (its provider), if any. */
  get oauthPending(): string | null {
    return this.pendingOAuth?.provider ?? null;
  }

  /**
   * Completes the browser sign-in in progress as the browser would: opens the
   * consent address (optionally for another account) and exchanges the code.
   */
  async completeOAuth(loginHint?: string): Promise<void> {
    const pending = this.pendingOAuth;
    if (!pending) throw new Error("no browser sign-in in progress");
    this.pendingOAuth = null;
    const consent = new URL(pending.authorizeUrl);
    if (loginHint) consent.searchParams.set("login_hint", loginHint);
    const redirect = await fetch(this.toService(consent.href), { redirect: "manual" });
    const location = new URL(redirect.headers.get("location") ?? "quorvane://auth/callback");
    const code = location.searchParams.get("code");
    if (!code) {
      pending.settle({ ok: false, error: "Sign in was cancelled." });
      return;
    }
    pending.settle(await this.signIn("/api/v1/auth/oauth/exchange", { code, codeVerifier: pending.verifier }));
  }

  /** Ends the browser sign-in in progress with this native message. */
  failOAuth(message: string): void {
    const pending = this.pendingOAuth;
    if (!pending) throw new Error("no browser sign-in in progress");
    this.pendingOAuth = null;
    pending.settle({ ok: false, error: message });
  }

  async attach(context: BrowserContext): Promise<void> {
    context.on("page", (page) => this.pages.push(page));
    this.pages.push(...context.pages());
    await context.exposeBinding("__testBridgeInvoke", async (_source, command: string, args: Record<string, unknown>) =>
      this.invoke(command, args ?? {}),
    );
    await context.addInitScript({ content: pageScript() });
  }

  private async invoke(command: string, args: Record<string, unknown>): Promise<CommandAnswer> {
    this.commands.push({ command, args });
    const override = this.overrides.get(command);
    try {
      if (override) return { ok: true, value: (await override(args)) ?? null };
      const offline = await this.offline.answer(command, args, (event, payload) => this.emit(event, payload));
      if (offline) return offline;
      return await this.builtIn(command, args);
    } catch (error) {
      if (error instanceof Rejection) return { ok: false, error: error.value };
      return { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
  }

  private async builtIn(command: string, args: Record<string, unknown>): Promise<CommandAnswer> {
    const ok = (value: unknown = null): CommandAnswer => ({ ok: true, value });
    const w = this.window;
    switch (command) {
      case "plugin:event|listen":
      case "plugin:event|unlisten":
        return ok(args.handler ?? null);
      case "auth_has_session":
        return ok(this.session !== null);
      case "auth_status":
        return ok(await this.status());
      case "auth_login":
        return this.signIn("/api/v1/auth/login", { email: args.email, password: args.password });
      case "auth_register":
        return this.signIn("/api/v1/auth/register", {
          email: args.email,
          password: args.password,
          displayName: args.displayName,
        });
      case "auth_oauth_start":
        return this.startOAuth(String(args.provider ?? ""));
      case "auth_access_token":
        return ok((await this.freshSession())?.accessToken ?? null);
      case "auth_refresh":
        return ok((await this.refresh()) ? this.session?.accessToken ?? null : null);
      case "auth_logout":
      case "auth_logout_all":
        await this.signOut(command === "auth_logout" ? "/api/v1/auth/logout" : "/api/v1/auth/logout-all");
        return ok();
      case "auth_forget":
        this.session = null;
        return ok();
      case "deep_link_ready":
        return ok(null);
      case "app_quit":
      case "window_chrome":
        return ok();
      case "window_color_scheme":
        return ok({ scheme: this.colorScheme });
      case "window_set_fullscreen":
        w.fullscreen = args.enter === true;
        return ok();
      case "plugin:window|is_maximized":
        return ok(w.maximized);
      case "plugin:window|is_fullscreen":
        return ok(w.fullscreen);
      case "plugin:window|is_minimized":
        return ok(w.minimized);
      case "plugin:window|is_visible":
        return ok(w.visible);
      case "plugin:window|maximize":
        w.maximized = true;
        return ok();
      case "plugin:window|unmaximize":
        w.maximized = false;
        return ok();
      case "plugin:window|toggle_maximize":
        w.maximized = !w.maximized;
        return ok();
      case "plugin:window|minimize":
        w.minimized = true;
        return ok();
      case "plugin:window|close":
        w.visible = false;
        return ok();
      case "plugin:window|set_fullscreen":
        w.fullscreen = args.value === true;
        return ok();
      case "plugin:window|set_always_on_top":
        w.alwaysOnTop = args.value === true;
        return ok();
      case "plugin:window|set_resizable":
        w.resizable = args.value === true;
        return ok();
      case "plugin:window|scale_factor":
        return ok(w.scaleFactor);
      case "plugin:window|outer_size":
      case "plugin:window|inner_size":
        return ok({ ...w.size });
      case "plugin:window|outer_position":
      case "plugin:window|inner_position":
        return ok({ ...w.position });
      case "plugin:window|current_monitor":
        return ok({
          name: "test",
          scaleFactor: w.scaleFactor,
          position: { x: 0, y: 0 },
          size: { width: 1920, height: 1080 },
          workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
        });
      default:
        if (command.startsWith("plugin:window|")) return ok();
        return { ok: false, error: `unknown command ${command}` };
    }
  }

  // ---- the native session, against the fake service --------------------------------

  private toService(address: string): string {
    const url = new URL(address);
    return this.serviceUrl + url.pathname + url.search;
  }

  private async post(path: string, body: unknown, token?: string): Promise<Response> {
    const headers: Record<string, string> = { "content-type": "application/json", accept: "application/json" };
    if (token) headers.authorization = `Bearer ${token}`;
    return fetch(this.serviceUrl + path, { method: "POST", headers, body: JSON.stringify(body) });
  }

  /** The native message for a refused or failed request. */
  private async messageOf(response: Response): Promise<string> {
    try {
      const body = (await response.json()) as { error?: { message?: unknown } };
      if (typeof body.error?.message === "string") return body.error.message;
    } catch {
      // fall through
    }
    return UNEXPECTED_ANSWER;
  }

  private async signIn(path: string, body: Record<string, unknown>): Promise<CommandAnswer> {
    let response: Response;
    try {
      response = await this.post(path, body);
    } catch {
      return { ok: false, error: CONNECTION_LOST };
    }
    if (!response.ok) return { ok: false, error: await this.messageOf(response) };
    const pair = (await response.json()) as { accessToken: string; refreshToken: string; accessTokenExpiresAtMs: number };
    this.session = { accessToken: pair.accessToken, refreshToken: pair.refreshToken, expiresAtMs: pair.accessTokenExpiresAtMs };
    return { ok: true, value: await this.status() };
  }

  private async startOAuth(provider: string): Promise<CommandAnswer> {
    if (!["google", "github", "discord"].includes(provider)) {
      return { ok: false, error: "That sign-in method is not available." };
    }
    const verifier = randomBytes(48).toString("base64url").slice(0, 64);
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    let response: Response;
    try {
      response = await this.post(`/api/v1/auth/oauth/${provider}/authorize`, { codeChallenge: challenge });
    } catch {
      return { ok: false, error: CONNECTION_LOST };
    }
    if (!response.ok) return { ok: false, error: await this.messageOf(response) };
    const { authorizeUrl } = (await response.json()) as { authorizeUrl: string };
    // A second browser sign-in ends the first, as the native side does.
    const earlier = this.pendingOAuth;
    this.pendingOAuth = null;
    earlier?.settle({ ok: false, error: "Sign in was cancelled." });
    return new Promise<CommandAnswer>((settle) => {
      this.pendingOAuth = { provider, verifier, authorizeUrl, settle };
    });
  }

  private async refresh(): Promise<boolean> {
    if (!this.session) return false;
    let response: Response;
    try {
      response = await this.post("/api/v1/auth/refresh", { refreshToken: this.session.refreshToken });
    } catch {
      throw new Rejection(CONNECTION_LOST);
    }
    if (!response.ok) {
      this.session = null;
      return false;
    }
    const pair = (await response.json()) as { accessToken: string; refreshToken: string; accessTokenExpiresAtMs: number };
    this.session = { accessToken: pair.accessToken, refreshToken: pair.refreshToken, expiresAtMs: pair.accessTokenExpiresAtMs };
    return true;
  }

  private async freshSession(): Promise<Session | null> {
    if (this.session && this.session.expiresAtMs - Date.now() < 60_000) await this.refresh();
    return this.session;
  }

  private async status(): Promise<unknown> {
    const signedOut = { signedIn: false, user: null, me: null, accessToken: null };
    let session: Session | null;
    try {
      session = await this.freshSession();
    } catch {
      session = this.session;
    }
    if (!session) return signedOut;
    let response: Response;
    try {
      response = await fetch(`${this.serviceUrl}/api/v1/me`, {
        headers: { accept: "application/json", authorization: `Bearer ${session.accessToken}` },
      });
    } catch {
      return { signedIn: true, user: null, me: null, accessToken: session.accessToken };
    }
    if (response.status === 401) {
      this.session = null;
      return signedOut;
    }
    if (!response.ok) return { signedIn: true, user: null, me: null, accessToken: session.accessToken };
    const me = (await response.json()) as {
      user: { id: string; email: string; displayName: string | null; handle: string | null; avatarUrl: string | null; role: string; tier: string };
      onboardedAt: string | null;
    };
    const { id, email, displayName, handle, avatarUrl, role, tier } = me.user;
    return {
      signedIn: true,
      user: { id, email, displayName, handle, avatarUrl, role, tier, onboardedAt: me.onboardedAt },
      me,
      accessToken: session.accessToken,
    };
  }

  private async signOut(path: string): Promise<void> {
    const session = this.session;
    this.session = null;
    if (!session) return;
    try {
      await this.post(path, { refreshToken: session.refreshToken }, session.accessToken);
    } catch {
      // signed out locally all the same
    }
  }
}

// The page half: the shell's own injected script, over a stand-in for the
// web view's message channel that hands each command to this process.
const SHELL_BRIDGE_SOURCE = resolve(import.meta.dirname, "../../../src/shell/bridge.cpp");

function pageScript(): string {
  const source = readFileSync(SHELL_BRIDGE_SOURCE, "utf8");
  const match = /R"JS\(([\s\S]*?)\)JS"/.exec(source);
  if (!match?.[1]) throw new Error(`The bridge script was not found in ${SHELL_BRIDGE_SOURCE}`);
  const channel = `(() => {
  const quorvaneBridge = {
    postMessage: (text) => {
      const request = JSON.parse(text);
      return window.__testBridgeInvoke(request.command, request.args).then((answer) =>
        JSON.stringify(answer.ok ? { ok: true, value: answer.value } : { ok: false, value: answer.error }),
      );
    },
  };
  Object.defineProperty(window, "webkit", { value: { messageHandlers: { quorvaneBridge } }, configurable: true });
})();`;
  const emit = `Object.defineProperty(window, "__testBridgeEmit", {
  value: (name, text) => window.__SHELL_INTERNALS__.__emit(name, text),
});`;
  return [channel, match[1].replace("__TOKEN__", JSON.stringify("test-token")), emit].join("\n");
}

export interface Desktop extends Browser {
  bridge: TestBridge;
  page: Page;
}

/**
 * Opens headless Chromium with the test bridge, for pages that behave as in
 * the desktop window; answers one open page (not yet navigated).
 */
export async function openDesktop(
  fakeServiceUrl: string,
  options: DesktopOptions = {},
): Promise<Desktop> {
  const { prepare, ...contextOptions } = options;
  const browser = await openBrowser(fakeServiceUrl, {
    userAgent: BRIDGE_USER_AGENT,
    viewport: { width: 1280, height: 820 },
    ...contextOptions,
  });
  try {
    // The file's own service is reached through the scheme's server, which Chromium knows as the
    // scheme's host; another is answered through a route.
    if (fakeServiceUrl !== inject("fakeServiceUrl") || !inject("apiSchemePort")) await routeScheme(browser.context, fakeServiceUrl);
    const bridge = new TestBridge(fakeServiceUrl);
    await prepare?.(bridge);
    await bridge.attach(browser.context);
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    return { ...browser, bridge, page };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

/** What `openDesktop` takes besides the fake service's address. */
export type DesktopOptions = BrowserContextOptions & { prepare?: (bridge: TestBridge) => void | Promise<void> };

/**
 * For a test file whose tests open one desktop at a time: answers the opener,
 * which closes the desktop opened before. The last one is closed, and the fake
 * service reset, after each test.
 */
export function desktopPerTest(): (options?: DesktopOptions) => Promise<Desktop> {
  const fakeServiceUrl = inject("fakeServiceUrl");
  const fakeControlUrl = inject("fakeControlUrl");
  let opened: Desktop | undefined;
  let said: string[] = [];
  // The browser starts before the first test, within the hook's time: on a busy machine its start
  // alone can take a good part of a test's time, and only the first test would pay for it.
  beforeAll(async () => {
    await fileChromium();
  });
  afterEach(async ({ task }) => {
    const report = task.result?.state === "fail" && opened ? await reportPage(task.name, opened.page, said) : null;
    await opened?.close();
    opened = undefined;
    await control(fakeControlUrl, "/reset", {});
    // Also as an error of the test, so that the run's list of failures, its last lines, says it.
    if (report !== null) throw new Error(report);
  });
  return async (options = {}) => {
    await opened?.close();
    opened = undefined;
    said = [];
    opened = await openDesktop(fakeServiceUrl, options);
    listenToPage(opened.page, said);
    return opened;
  };
}

/** Keeps the last things a page said on its console or threw, for a failure's report. */
function listenToPage(page: Page, said: string[]): void {
  const keep = (line: string) => {
    said.push(line.slice(0, 500));
    if (said.length > 30) said.shift();
  };
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") keep(`console ${message.type()}: ${message.text()}`);
  });
  page.on("pageerror", (error) => keep(`uncaught: ${error.message}`));
  page.on("requestfailed", (request) => keep(`request failed: ${request.method()} ${request.url()} (${request.failure()?.errorText ?? "?"})`));
}

/**
 * What the page showed when a test failed: its address, the focused element, the
 * accessibility tree (what role and name queries see) and what it last said, so a
 * failure on a busy machine can be read from the run's output alone. Prints the
 * whole report and answers a shorter one, for the test's error.
 */
async function reportPage(test: string, page: Page, said: string[]): Promise<string> {
  const within = { timeout: 5_000 };
  const focused = await page
    .evaluate(() => {
      const element = document.activeElement;
      if (!element || element === document.body) return "the page";
      const name = element.getAttribute("aria-label") ?? element.textContent?.trim().slice(0, 60) ?? "";
      const value = element instanceof HTMLInputElement ? ` value=${JSON.stringify(element.value)}` : "";
      return `<${element.tagName.toLowerCase()}${element.getAttribute("role") ? ` role=${element.getAttribute("role")}` : ""}${value}> ${name}`;
    })
    .catch(() => "unknown");
  const tree = await page
    .locator("body")
    .ariaSnapshot(within)
    .catch((error: unknown) => `(no snapshot: ${String(error)})`);
  const cut = (text: string, limit: number) => (text.length > limit ? `${text.slice(0, limit)}\n… (${text.length - limit} more characters)` : text);
  const head = [`── the page when "${test}" failed`, `address: ${page.url()}`, `focus: ${focused}`];
  const saying = (lines: string[]) => (lines.length ? ["it said:", ...lines] : []);
  console.error([...head, "accessibility tree:", cut(tree, 8_000), ...saying(said)].join("\n"));
  return [...head, "accessibility tree (its start):", cut(tree, 2_500), ...saying(said.slice(-8))].join("\n");
}

/**
 * What `signedIn`'s opener takes besides the path: the account, whether the path shows the app's
 * frame (onboarding does not), and the desktop's own options.
 */
export type SignedInOptions = DesktopOptions & {
  email?: string;
  frame?: boolean;
  /** Runs in the page before any of its own scripts (Playwright's init script). */
  beforeLoad?: () => void;
};

const FIRST_LOAD_MS = 40_000;

/**
 * The opener most page tests start from: the desktop of `open` (a file's
 * `desktopPerTest()`), signed in as `email` before the page runs, on `path`,
 * once the frame shows and the page's test hooks are loaded.
 */
export function signedIn(open: (options?: DesktopOptions) => Promise<Desktop>) {
  const pageUrl = inject("pageUrl");
  return async (path = "/home", { email = "demo@quorvane.test", frame = true, prepare, beforeLoad, ...options }: SignedInOptions = {}): Promise<Desktop> => {
    const desktop = await open({
      ...options,
      prepare: async (bridge) => {
        await bridge.signInAs(email);
        await prepare?.(bridge);
      },
    });
    if (beforeLoad) await desktop.page.addInitScript(beforeLoad);
    await desktop.page.goto(pageUrl + path);
    // A first load: 1.5 s on an idle machine, and up to several times 8 s beside the builds.
    if (frame) await desktop.page.getByTestId("title-bar").waitFor({ timeout: FIRST_LOAD_MS });
    // The test hooks load on their own, after the first paint.
    await desktop.page.waitForFunction(() => "__QUORVANE_TEST__" in window, undefined, { timeout: FIRST_LOAD_MS });
    return desktop;
  };
}
