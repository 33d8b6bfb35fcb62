import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, screen, within } from "@testing-library/react";
import { useState } from "react";
import type { OnboardingArtist } from "../../api/account-contracts";
import type { ArtistSearch } from "../onboarding";
import { renderWithProviders } from "../../test/render";
import { TasteSection } from "./TasteSection";

const artist = (id: string, name: string): OnboardingArtist => ({ id, name, imageUrl: null, subtitle: "" });
const FOUND = [artist("a1", "Ravi Shankar"), artist("a2", "Radiohead"), artist("a3", "Rauw Alejandro")];

// The artist search answers at once: the three artists, or nothing while `searching` is set.
const search = vi.hoisted(() => ({ searching: false }));
vi.mock("../onboarding", () => ({
  useArtistSearch: (): ArtistSearch => {
    const [query, setQuery] = useState("");
    const ready = query.trim().length >= 2 && !search.searching;
    return { query, setQuery, artists: ready ? FOUND : [], status: search.searching ? "loading" : ready ? "ready" : "idle", errorMessage: null };
  },
}));

function setup() {
  const { user } = renderWithProviders(
    <>
      <TasteSection taste={{ genres: [], artists: ["Nils Frahm"], availableGenres: [] }} optionGenres={[]} />
      <p>Outside</p>
    </>,
  );
  const field = screen.getByRole("combobox", { name: "Search for artists" });
  const chosen = () =>
    within(screen.getByRole("list", { name: "Chosen artists" }))
      .getAllByRole("listitem")
      .map((item) => item.textContent);
  return { user, field, chosen };
}

describe("TasteSection artist search", () => {
  afterEach(() => {
    search.searching = false;
    cleanup();
  });

  it.each<[keys: string, highlighted: string | null, added: string | null]>([
    ["{ArrowDown}", "Ravi Shankar", null],
    ["{ArrowDown}{ArrowDown}", "Radiohead", null],
    ["{ArrowUp}", "Rauw Alejandro", null],
    ["{ArrowDown}{End}", "Rauw Alejandro", null],
    ["{ArrowUp}{Home}", "Ravi Shankar", null],
    ["{ArrowDown}{ArrowDown}{Enter}", null, "Radiohead"],
    ["{Enter}", null, null],
    ["{ArrowDown}{Escape}", null, null],
  ])("types ra, then %s: highlights %s, adds %s", async (keys, highlighted, added) => {
    const { user, field, chosen } = setup();
    await user.type(field, "ra");
    expect(field.getAttribute("aria-expanded")).toBe("true");
    await user.keyboard(keys);
    const option = highlighted ? screen.getByRole("option", { name: highlighted }) : null;
    expect(field.getAttribute("aria-activedescendant")).toBe(option?.id ?? null);
    expect(screen.queryAllByRole("option", { selected: true })).toEqual(option ? [option] : []);
    expect(chosen()).toEqual(added ? ["Nils Frahm", added] : ["Nils Frahm"]);
    expect(document.activeElement).toBe(field);
  });

  it("choosing clears the field and closes the list; Escape closes it with the text kept", async () => {
    const { user, field } = setup();
    await user.type(field, "ra");
    await user.click(screen.getByRole("option", { name: "Ravi Shankar" }));
    expect(field).toHaveValue("");
    expect(field.getAttribute("aria-expanded")).toBe("false");
    expect(document.activeElement).toBe(field);

    await user.type(field, "ra");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(field).toHaveValue("ra");
    // The first Down opens the list again, the next ones move through it.
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{Enter}");
    expect(screen.getByRole("button", { name: "Remove Radiohead" })).toBeInTheDocument();
  });

  it("closes at once on a press outside or on Tab, with no timer", async () => {
    const { user, field } = setup();
    await user.type(field, "ra");
    await user.click(screen.getByText("Outside"));
    expect(screen.queryByRole("listbox")).toBeNull();
    await user.click(field);
    expect(screen.getByRole("listbox", { name: "Artists found" })).toBeInTheDocument();
    await user.tab();
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(field.getAttribute("aria-expanded")).toBe("false");
  });

  it("while searching the list has no options and says so", async () => {
    search.searching = true;
    const { user, field } = setup();
    await user.type(field, "ra");
    expect(screen.getByRole("listbox", { name: "Artists found" })).toHaveAttribute("aria-busy", "true");
    expect(screen.queryAllByRole("option")).toEqual([]);
    expect(screen.getByRole("status", { name: "Searching" })).toBeInTheDocument();
    await user.keyboard("{ArrowDown}{Enter}");
    expect(field.getAttribute("aria-activedescendant")).toBeNull();
  });
});
