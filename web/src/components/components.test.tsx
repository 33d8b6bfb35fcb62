import { act, fireEvent, screen, within } from "@testing-library/react";
import { useQuery } from "@tanstack/react-query";
import { describe, expect, it, vi } from "vitest";
import { Route, Routes, useLocation } from "react-router";
import { SERVICE_ORIGIN } from "../config";
import { renderWithProviders } from "../test/render";
import { useState } from "react";
import { LazyMotion } from "framer-motion";
import motionFeatures from "./motion-features";
import { AppLink } from "./AppLink";
import { failure, unwrapResult, type Failure, type Result } from "../api/client";
import { LoadState, queryFrame } from "./fallbacks";
import { FormMessage } from "./FormMessage";
import { Modal } from "./Modal";
import { ToastHost } from "./ToastHost";
import { useUIStore } from "./ui-store";
import { focusReturnTarget, pointMenuOpeners } from "./focus-return";

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

describe("AppLink", () => {
  it("opens other schemes and unknown paths in the browser, the unknown path on the service's site", () => {
    renderWithProviders(
      <>
        <AppLink href="mailto:help@example.com">mail</AppLink>
        <AppLink href="/privacy">privacy</AppLink>
      </>,
    );
    for (const [name, href] of [
      ["mail", "mailto:help@example.com"],
      ["privacy", `${SERVICE_ORIGIN}/privacy`],
    ]) {
      const link = screen.getByRole("link", { name });
      expect(link.getAttribute("href")).toBe(href);
      expect(link.getAttribute("target")).toBe("_blank");
      expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    }
  });

  it("renders a link it may not follow as plain text", () => {
    renderWithProviders(<AppLink href="javascript:alert(1)">Shelf item</AppLink>);
    expect(screen.queryByRole("link")).toBeNull();
    expect(screen.getByText("Shelf item").closest("a")).toBeNull();
  });

  it("navigates in the app for known paths and '/'", () => {
    renderWithProviders(
      <>
        <AppLink href="/album/abc">album</AppLink>
        <AppLink href="/">root</AppLink>
        <Routes>
          <Route path="*" element={<Where />} />
        </Routes>
      </>,
      { route: "/home" },
    );
    expect(screen.getByRole("link", { name: "album" }).getAttribute("target")).toBeNull();
    fireEvent.click(screen.getByRole("link", { name: "album" }));
    expect(screen.getByTestId("where").textContent).toBe("/album/abc");
    fireEvent.click(screen.getByRole("link", { name: "root" }));
    expect(screen.getByTestId("where").textContent).toBe("/");
  });
});

describe("Modal", () => {
  it("locks the page's scrolling while open; Escape and the backdrop close it", () => {
    const onClose = vi.fn();
    const { rerender } = renderWithProviders(
      <Modal isOpen onClose={onClose} title="Keyboard shortcuts">
        <p>rows</p>
      </Modal>,
    );
    expect(screen.getByRole("dialog", { name: "Keyboard shortcuts" })).toBeTruthy();
    expect(document.body.style.overflow).toBe("hidden");
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    fireEvent.pointerDown(screen.getByTestId("modal-backdrop"));
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(3);
    rerender(<Modal isOpen={false} onClose={onClose} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.body.style.overflow).toBe("");
  });
});

describe("FormMessage", () => {
  it.each([
    [undefined, "error", null],
    ["", "error", null],
    ["Incorrect email or password.", "error", "alert"],
    ["Check your inbox.", "success", "status"],
  ] as const)("%j (%s) -> role %s", (message, tone, role) => {
    const { container } = renderWithProviders(<FormMessage message={message} tone={tone} />);
    if (role === null) expect(container.textContent).toBe("");
    else expect(screen.getByRole(role).textContent).toBe(message);
  });
});

describe("ToastHost", () => {
  it("a new error toast is not held by the pointer or focus that were on the toast dismissed before it", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      renderWithProviders(<ToastHost />);
      act(() => useUIStore.getState().showError("First"));
      // Pointed at and dismissed with a click: the toast goes from under the pointer, no leave follows.
      fireEvent.mouseEnter(screen.getByRole("alert"));
      fireEvent.click(screen.getByRole("button", { name: "Dismiss notification" }));
      expect(useUIStore.getState().toast).toBeNull();

      act(() => useUIStore.getState().showError("Second"));
      const dismiss = screen.getByRole("button", { name: "Dismiss notification" });
      // Tabbed into and out of again: nothing holds it any more.
      fireEvent.focus(dismiss);
      fireEvent.blur(dismiss, { relatedTarget: null });
      act(() => vi.advanceTimersByTime(5_000));
      expect(useUIStore.getState().toast).toBeNull();
    } finally {
      act(() => useUIStore.getState().dismissToast());
      vi.useRealTimers();
    }
  });
});

describe("a toast that is leaving", () => {
  // The first toast's exit animation runs while the second one is already the current toast.
  it.each([
    ["its Dismiss removes only itself", (leaving: HTMLElement) => {
      fireEvent.click(within(leaving).getByRole("button", { name: "Dismiss notification" }));
    }],
    ["pointing at it does not hold the toast that replaced it", (leaving: HTMLElement) => {
      fireEvent.mouseEnter(leaving);
    }],
  ])("%s", async (_name, touch) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      // With the app root's animation features: without them a toast leaves at once.
      renderWithProviders(
        <LazyMotion features={motionFeatures}>
          <ToastHost />
        </LazyMotion>,
      );
      act(() => useUIStore.getState().showError("First"));
      act(() => useUIStore.getState().showError("Second"));
      const leaving = screen.getByRole("alert");
      expect(leaving.textContent).toContain("First");
      touch(leaving);
      expect(useUIStore.getState().toast?.message).toBe("Second");
      act(() => vi.advanceTimersByTime(5_000));
      expect(useUIStore.getState().toast).toBeNull();
    } finally {
      act(() => useUIStore.getState().dismissToast());
      vi.useRealTimers();
    }
  });
});

describe("focusReturnTarget", () => {
  // A menu opened from a button, with a submenu opened from one of its rows.
  const menus = () => {
    document.body.innerHTML = `
      <button id="more">More</button>
      <button id="stand-in" aria-controls="main"></button>
      <div role="menu" id="main"><div role="menuitem" tabindex="-1" id="row">Menu row</div><div role="menuitem" tabindex="-1" id="sub-row" aria-controls="sub">Submenu row</div></div>
      <div role="menu" id="sub"><div role="menuitem" tabindex="-1" id="sub-item">Submenu item</div></div>`;
    pointMenuOpeners.set(document.getElementById("stand-in")!, document.getElementById("more")!);
  };

  it.each([
    ["a menu's row", "row"],
    ["a submenu's row", "sub-item"],
  ])("from %s is the button that opened the menu", (_where, focused) => {
    menus();
    document.getElementById(focused)!.focus();
    expect(focusReturnTarget()?.id).toBe("more");
  });
});

describe("LoadState", () => {
  /** A screen whose first read failed; "Try again" reads it again, and then it loads. */
  function Screen({ headingInside }: { headingInside: boolean }) {
    const [failed, setFailed] = useState(true);
    return (
      <div>
        {!headingInside && <h1>Outside</h1>}
        <LoadState isLoading={false} error={failed ? { message: "Connection lost." } : null} onRetry={() => setFailed(false)}>
          {headingInside && <h1>Inside</h1>}
          <button type="button">Play</button>
        </LoadState>
      </div>
    );
  }

  it.each([
    { headingInside: false, heading: "Outside" },
    { headingInside: true, heading: "Inside" },
  ])("Try again pressed from the keyboard leaves the focus on the screen's heading ($heading) once it has loaded", async ({ headingInside, heading }) => {
    const { user } = renderWithProviders(<Screen headingInside={headingInside} />);
    screen.getByRole("button", { name: "Try again" }).focus();
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
    expect(screen.getByRole("heading", { name: heading })).toHaveFocus();
  });
});

describe("LoadState over a query", () => {
  const answered = (code: string, message: string, status: number | null): Failure => failure(code, message, status);
  const offline = answered("network", "Connection lost. Check your network and try again.", null);

  /** A page that reads one query through the frame; each read takes the next answer. */
  function Page({ answers }: { answers: Array<Result<string>> }) {
    const query = useQuery({
      queryKey: ["page"],
      queryFn: async () => {
        const next = answers.shift();
        if (next === undefined) throw new Error("read once too often");
        return unwrapResult(next);
      },
    });
    return (
      <>
        <output data-testid="reads">{`${query.fetchStatus}, ${answers.length} left`}</output>
        <LoadState {...queryFrame(query)}>
          <h1>{query.data}</h1>
        </LoadState>
      </>
    );
  }

  /** Shows the page after its first answer and, when there is one, after a later read's. */
  async function show(first: Result<string>, then?: Result<string>) {
    const { queryClient } = renderWithProviders(<Page answers={then ? [first, then] : [first]} />);
    await vi.waitFor(() => expect(screen.getByTestId("reads").textContent).toBe(`idle, ${then ? 1 : 0} left`));
    if (then) {
      // A like (or any change) marks every shown query stale: the page reads again behind the user's back.
      await act(() => queryClient.invalidateQueries());
      await vi.waitFor(() => expect(screen.getByTestId("reads").textContent).toBe("idle, 0 left"));
    }
  }

  const ok: Result<string> = { ok: true, value: "Road trip" };
  const failing = (f: Failure): Result<string> => ({ ok: false, failure: f });

  it.each([
    ["no answer", offline],
    ["the time limit", answered("network", "Request timed out.", null)],
    ["a server fault", answered("http_error", "Request failed (503)", 503)],
    ["a service that is down", answered("unavailable", "Try again later.", 502)],
    ["rate limiting", answered("rate_limited", "Slow down.", 429)],
  ])("a later read failing on %s keeps the shown page", async (_why, f) => {
    await show(ok, failing(f));
    expect(screen.getByRole("heading", { name: "Road trip" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["a first read with no answer", offline, undefined],
    ["a first read answered not found", answered("not_found", "Playlist not found.", 404), undefined],
    ["a later read answered not found", answered("not_found", "Playlist not found.", 404), ok],
    ["a later read answered forbidden", answered("forbidden", "You cannot see this playlist.", 403), ok],
    ["a later read of an ended session", answered("unauthenticated", "Your session expired. Sign in again.", 401), ok],
  ])("%s shows the error frame with its message", async (_why, f, before) => {
    if (before) await show(before, failing(f));
    else await show(failing(f));
    expect(screen.getByRole("alert").textContent).toContain(f.message);
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
    expect(screen.queryByRole("heading", { name: "Road trip" })).toBeNull();
  });
});
