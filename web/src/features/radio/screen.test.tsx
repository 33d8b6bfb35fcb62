import { screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { failure, setApiClient, type ApiClient } from "../../api/client";
import { renderWithProviders } from "../../test/render";
import { useUIStore } from "../../components/ui-store";
import { RadioScreen, REMOVE_FAILED } from "./RadioScreen";
import { RecommendationControls } from "./RecommendationControls";
import { LOAD_FAILED, SAVE_FAILED } from "./prefs-form";

const prefs = {
  discovery: "blend",
  artistVariety: "medium",
  repetition: "medium",
  languages: [],
  genres: [],
  artists: [],
  blockedArtists: [],
  allowExplicit: true,
  updatedAt: null,
};

/** Answers the preferences read with `read`, a save with `save` and anything else with an empty list. */
function service(read: () => unknown, save: () => unknown) {
  const request = async (options: { method?: string; path: string }) => {
    if (options.path === "/api/v1/me/recommendation-prefs") return (options.method ?? "GET") === "GET" ? read() : save();
    return { ok: true, value: { genres: [] } };
  };
  setApiClient({ request } as unknown as ApiClient);
}

const refused = { ok: false, failure: failure("network", "Connection lost.") };

afterEach(() => setApiClient(null));

describe("recommendation controls", () => {
  it("a failed first load shows the failure instead of the form", async () => {
    service(() => refused, () => refused);
    renderWithProviders(<RecommendationControls />);
    expect(await screen.findByText(LOAD_FAILED)).toBeInTheDocument();
  });

  it("a refused save says so and puts the switch back", async () => {
    service(() => ({ ok: true, value: prefs }), () => refused);
    const { user } = renderWithProviders(<RecommendationControls />);
    const explicit = await screen.findByRole("switch", { name: "Allow explicit songs" });
    await user.click(explicit);
    expect(await screen.findByText(SAVE_FAILED)).toBeInTheDocument();
    await waitFor(() => expect(explicit).toHaveAttribute("aria-checked", "true"));
  });
});

const station = {
  id: "0b6f3b8e-8a3c-4d1e-9f00-1234567890ab",
  seedType: "artist",
  seedId: "qa1",
  title: "Test Signals Radio",
  subtitle: "",
  artworkUrls: [],
  tune: { variety: "medium", selection: "blend", filters: [] },
  lastPlayedAt: null,
};

describe("removing a station", () => {
  it.each([
    ["a deleted station leaves the list", { ok: true, value: { deleted: true } }, false, null],
    ["a refused removal keeps it listed and says so", { ok: true, value: { deleted: false } }, true, REMOVE_FAILED],
    ["a failed request keeps it listed and says so", refused, true, REMOVE_FAILED],
  ])("%s", async (_name, answer, listed, toast) => {
    useUIStore.setState({ toast: null });
    let stations = [station];
    const request = vi.fn(async (options: { method?: string; path: string }) => {
      if (options.method === "DELETE") {
        if ("value" in answer && answer.value.deleted) stations = [];
        return answer;
      }
      if (options.path === "/api/v1/radio") return { ok: true, value: { stations } };
      if (options.path === "/api/v1/me/recommendation-prefs") return { ok: true, value: prefs };
      return { ok: true, value: { genres: [] } };
    });
    setApiClient({ request } as unknown as ApiClient);
    const { user } = renderWithProviders(<RadioScreen />);
    await user.click(await screen.findByRole("button", { name: `Remove ${station.title}` }));
    await vi.waitFor(() => expect(request).toHaveBeenCalledWith(expect.objectContaining({ method: "DELETE" })));
    await vi.waitFor(() => expect(useUIStore.getState().toast?.message ?? null).toBe(toast));
    await vi.waitFor(() => expect(screen.queryAllByRole("button", { name: `Remove ${station.title}` }).length > 0).toBe(listed));
  });
});

/** Lists the one station and answers a retune with `retune`; a saved tune is listed from then on. */
function tuningService(retune: () => unknown) {
  let listed = station;
  const request = vi.fn(async (options: { method?: string; path: string }) => {
    if (options.method === "PATCH") {
      const answer = retune() as { ok: boolean; value?: { station: typeof station } };
      if (answer?.ok && answer.value) listed = answer.value.station;
      return answer;
    }
    if (options.path === "/api/v1/radio") return { ok: true, value: { stations: [listed] } };
    if (options.path === "/api/v1/me/recommendation-prefs") return { ok: true, value: prefs };
    return { ok: true, value: { genres: [] } };
  });
  setApiClient({ request } as unknown as ApiClient);
  return request;
}

describe("the tune sheet's status line", () => {
  const SAVED = "Saved. It applies the next time this station plays.";
  it.each([
    ["says nothing before a change", null, ""],
    ["says saved once the service took the change", { ok: true, value: { station: { ...station, tune: { ...station.tune, variety: "high" } } } }, SAVED],
    ["never says saved when the service refused it", refused, ""],
  ])("%s", async (_name, answer, status) => {
    const request = tuningService(() => answer);
    const { user } = renderWithProviders(<RadioScreen />);
    await user.click(await screen.findByRole("button", { name: `Tune ${station.title}` }));
    const sheet = await screen.findByRole("dialog", { name: `Tune ${station.title}` });
    if (answer) {
      await user.click(within(sheet).getByRole("radio", { name: "High" }));
      await vi.waitFor(() => expect(request).toHaveBeenCalledWith(expect.objectContaining({ method: "PATCH" })));
    }
    await vi.waitFor(() => expect(within(sheet).getByRole("status")).toHaveTextContent(status === "" ? /^$/ : status));
  });
});

describe("the tune sheet after a refused change", () => {
  it("goes back to the tuning last saved, not the one it opened with", async () => {
    const answers = [
      { ok: true, value: { station: { ...station, tune: { ...station.tune, variety: "high" } } } },
      refused,
    ];
    tuningService(() => answers.shift());
    const { user } = renderWithProviders(<RadioScreen />);
    await user.click(await screen.findByRole("button", { name: `Tune ${station.title}` }));
    const sheet = await screen.findByRole("dialog", { name: `Tune ${station.title}` });
    await user.click(within(sheet).getByRole("radio", { name: "High" }));
    await vi.waitFor(() => expect(within(sheet).getByRole("status")).toHaveTextContent("Saved."));
    await user.click(within(sheet).getByRole("radio", { name: "Low" }));
    await vi.waitFor(() => expect(answers).toHaveLength(0));
    await vi.waitFor(() => expect(within(sheet).getByRole("radio", { name: "High" })).toHaveAttribute("aria-checked", "true"));
  });
});
