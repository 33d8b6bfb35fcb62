import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { Link, Route, Routes } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Profile } from "../../api/account-contracts";
import type { Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { renderWithProviders } from "../../test/render";
import { ProfileScreen } from "./ProfileScreen";
import { entityTint, tintTriple } from "../collection";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchProfile: vi.fn(),
  toggleFollow: vi.fn(),
}));

const mocked = vi.mocked(api);
const ok = <T,>(value: T): Result<T> => ({ ok: true, value });
const fail = (code: string): Result<never> => ({
  ok: false,
  failure: { code, message: code, httpStatus: 403, retryAfterSeconds: null },
});

function profile(fields: Partial<Profile> = {}): Profile {
  return {
    userId: "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b",
    handle: "ana",
    displayName: "Ana",
    bio: null,
    avatarUrl: null,
    bannerUrl: null,
    accentColor: null,
    isVerified: false,
    followerCount: 1250,
    followingCount: 2_000_000,
    playlistCount: 999,
    isOwner: false,
    isFollowing: false,
    followsViewer: false,
    canFollow: true,
    restriction: "none",
    tasteMatchPercent: null,
    playlists: [],
    topArtists: [],
    topTracks: [],
    ...fields,
  };
}

async function show(handle = "ana") {
  const view = renderWithProviders(
    <Routes>
      <Route path="/user/:handle" element={<ProfileScreen />} />
    </Routes>,
    { route: `/user/${encodeURIComponent(handle)}` },
  );
  await screen.findByRole("heading", { level: 1 });
  return view;
}

beforeEach(() => vi.clearAllMocks());

describe("profile header", () => {
  it("shows the counts in compact form and the bio as text with its line breaks", async () => {
    mocked.fetchProfile.mockResolvedValue(
      ok(profile({ bio: "line one\n<img src=x onerror=alert(1)>", isVerified: true, followsViewer: true })),
    );
    const { container } = await show();
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Ana");
    expect(screen.getByText("@ana")).toBeInTheDocument();
    expect(screen.getByTestId("profile-bio").textContent).toBe("line one\n<img src=x onerror=alert(1)>");
    expect(container.querySelector("img[src=x]")).toBeNull();
    expect(screen.getByRole("img", { name: "Verified" })).toBeInTheDocument();
    expect(screen.getByText("Follows you")).toBeInTheDocument();
    const counts = Object.fromEntries(
      [...container.querySelectorAll("dl > div")].map((row) => [row.querySelector("dt")!.textContent, row.querySelector("dd")!.textContent]),
    );
    expect(counts).toEqual({ Followers: "1.3K", Following: "2M", Playlists: "999" });
  });

  it("falls back to the placeholder when the picture or banner does not load", async () => {
    mocked.fetchProfile.mockResolvedValue(ok(profile({ avatarUrl: "http://a.example/x.jpg", bannerUrl: "http://a.example/b.jpg" })));
    const { container } = await show();
    const images = () => [...container.querySelectorAll("img")].map((img) => img.getAttribute("src"));
    expect(images()).toEqual(["http://a.example/b.jpg", "http://a.example/x.jpg"]);
    for (const img of container.querySelectorAll("img")) fireEvent.error(img);
    expect(images()).toEqual([]);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Ana");
  });

  it("asks for the handle as one encoded path segment", async () => {
    mocked.fetchProfile.mockResolvedValue(ok(profile({ handle: "a/b%" })));
    await show("a/b%");
    expect(mocked.fetchProfile).toHaveBeenCalledWith("a/b%", expect.anything());
  });

  it.each([
    ["the viewer's own profile", { isOwner: true }],
    ["a profile that cannot be followed", { canFollow: false }],
  ])("has no follow button on %s", async (_, fields) => {
    mocked.fetchProfile.mockResolvedValue(ok(profile(fields)));
    await show();
    expect(screen.queryByRole("button", { name: /Follow|Unfollow/ })).toBeNull();
  });

  it("takes the header colour from a plain accent colour only", async () => {
    mocked.fetchProfile.mockResolvedValue(ok(profile({ accentColor: "red;x" })));
    await show();
    expect(screen.getByTestId("profile-header").style.getPropertyValue("--qvn-header-tint")).toBe(tintTriple(entityTint("ana")));
  });
});

describe("follow button", () => {
  it("flips at once and keeps the answer's state", async () => {
    mocked.fetchProfile.mockResolvedValue(ok(profile()));
    let answer!: (result: Result<{ isFollowing: boolean; followerCount: number }>) => void;
    mocked.toggleFollow.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const { user } = await show();
    await user.click(screen.getByRole("button", { name: "Follow Ana" }));
    const button = screen.getByRole("button", { name: "Unfollow Ana" });
    expect(button).toHaveAttribute("aria-busy", "true");
    await user.click(button); // busy: nothing happens
    expect(mocked.toggleFollow).toHaveBeenCalledTimes(1);
    expect(mocked.toggleFollow).toHaveBeenCalledWith("6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b");
    await act(async () => answer(ok({ isFollowing: true, followerCount: 1251 })));
    expect(button).toHaveAttribute("aria-busy", "false");
    // Hovered and focused after the click: the following state offers to unfollow.
    expect(button).toHaveTextContent("Unfollow");
    await user.unhover(button);
    button.blur();
    await act(async () => {});
    expect(button).toHaveTextContent("Following");
  });

  it.each([
    ["accepted", ok({ isFollowing: true, followerCount: 1251 }), "Unfollow Ana", null, true],
    ["refused", fail("blocked"), "Follow Ana", "You cannot follow this account.", false],
  ] as const)("a follow %s keeps the focus on the button; only an accepted one settles the profiles and the friends' activity", async (_, answer, name, alert, settles) => {
    mocked.fetchProfile.mockResolvedValueOnce(ok(profile())).mockResolvedValue(ok(profile({ isFollowing: answer.ok })));
    mocked.toggleFollow.mockResolvedValue(answer);
    const { user, queryClient } = await show();
    queryClient.setQueryData(["friends", "activity"], []);
    await user.click(screen.getByRole("button", { name: "Follow Ana" }));
    const button = await screen.findByRole("button", { name });
    await waitFor(() => expect(button).toHaveAttribute("aria-busy", "false"));
    if (settles) await waitFor(() => expect(mocked.fetchProfile).toHaveBeenCalledTimes(2));
    await act(async () => {});
    expect(mocked.fetchProfile).toHaveBeenCalledTimes(settles ? 2 : 1);
    expect(queryClient.getQueryState(["friends", "activity"])?.isInvalidated).toBe(settles);
    expect(button).toHaveFocus();
    if (alert === null) expect(screen.queryByRole("alert")).toBeNull();
    else expect(screen.getByRole("alert")).toHaveTextContent(alert);
  });

  it.each([
    ["blocked", "You cannot follow this account."],
    ["not_found", "That account is no longer available."],
    ["rate_limited", "You are following a little too fast. Try again shortly."],
    ["forbidden", "Something went wrong. Try again."],
  ])("a %s refusal flips back and says %s", async (code, text) => {
    mocked.fetchProfile.mockResolvedValue(ok(profile()));
    mocked.toggleFollow.mockResolvedValue(fail(code));
    const { user } = await show();
    await user.click(screen.getByRole("button", { name: "Follow Ana" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(screen.getByRole("button", { name: "Follow Ana" })).toHaveTextContent("Follow");
  });
  it("starts afresh on another profile already seen: no earlier error", async () => {
    const bob = profile({ userId: "7a2d3b9f-4c5e-4f60-9bac-1d2e3f4a5b6c", handle: "bob", displayName: "Bob" });
    mocked.fetchProfile.mockImplementation(async (handle) => ok(handle === "bob" ? bob : profile()));
    mocked.toggleFollow.mockResolvedValue(fail("blocked"));
    const { user } = renderWithProviders(
      <>
        <Routes>
          <Route path="/user/:handle" element={<ProfileScreen />} />
        </Routes>
        <Link to="/user/ana">to ana</Link>
        <Link to="/user/bob">to bob</Link>
      </>,
      { route: "/user/bob" },
    );
    await screen.findByRole("button", { name: "Follow Bob" });
    await user.click(screen.getByRole("link", { name: "to ana" }));
    await user.click(await screen.findByRole("button", { name: "Follow Ana" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("You cannot follow this account.");
    await user.click(screen.getByRole("link", { name: "to bob" }));
    expect(await screen.findByRole("heading", { level: 1, name: "Bob" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Follow Bob" })).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("sections", () => {
  it("shows only the lists that have entries, with their links", async () => {
    mocked.fetchProfile.mockResolvedValue(
      ok(
        profile({
          topArtists: [{ id: "quorvane:artist:qa1", name: "Band", imageUrl: null }],
          playlists: [{ id: "p/1", name: "Mix", artworkUrl: null, trackCount: 12, visibility: "public" }],
        }),
      ),
    );
    await show();
    expect(screen.queryByRole("region", { name: "Top tracks" })).toBeNull();
    const artists = screen.getByRole("region", { name: "Top artists" });
    expect(within(artists).getByRole("link", { name: /Band/ })).toHaveAttribute("href", "/artist/qa1");
    expect(within(artists).getByText("Artist")).toBeInTheDocument();
    const playlists = screen.getByRole("region", { name: "Playlists" });
    expect(within(playlists).getByRole("link", { name: /Mix/ })).toHaveAttribute("href", "/playlist/p%2F1");
    expect(within(playlists).getByText("12 songs")).toBeInTheDocument();
  });
});
