import { describe, expect, it } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { Active, Over } from "@dnd-kit/core";
import { dragAnnouncements } from "../../components/drag-announcements";
import { fakeTrack } from "../../test/fakes";
import { queueDragWords, UpcomingList } from "./QueueList";
import type { QueueItem } from "./store";

describe("what a drag in the queue says", () => {
  const upcoming: QueueItem[] = ["Road Trip", "Night Drive", "Road Trip"].map((title, index) => ({
    uid: `u${index}`,
    track: { ...fakeTrack(`t${index}`), title },
    addedByUserId: null,
    source: "context",
  }));
  const row = (uid: string | null) => (uid === null ? null : ({ id: uid } as Active & Over));
  const say = dragAnnouncements(queueDragWords(upcoming));

  it.each<[string, string, string | null, string]>([
    ["onDragStart", "u0", null, "Picked up Road Trip, position 1 of 3"],
    ["onDragOver", "u0", "u2", "Road Trip is over position 3 of 3"],
    ["onDragOver", "u0", "u0", "Road Trip is back where it was at position 1 of 3"],
    // Two songs of one title are told apart by their places.
    ["onDragEnd", "u2", "u0", "Moved Road Trip to position 1 of 3"],
    ["onDragEnd", "u1", null, "Night Drive was not moved"],
    ["onDragCancel", "u1", "u2", "Night Drive was put back at position 2 of 3"],
  ])("%s %s over %s: %s", (event, active, over, said) => {
    const announce = say[event as "onDragStart" | "onDragOver" | "onDragEnd" | "onDragCancel"];
    expect(announce({ active: row(active)!, over: row(over) })).toBe(said);
  });

  it("the queue's live region names the song a key picks up, not its id", async () => {
    render(<UpcomingList upcoming={upcoming} label="Next up" renderRow={(item) => item.track.title} />);
    const [, second] = within(screen.getByRole("list", { name: "Next up" })).getAllByRole("button");
    fireEvent.keyDown(second!, { code: "Space", key: " " });
    // jsdom lays nothing out, so the row lands over the first one at once: the region tells that by name.
    const said = () => document.querySelector('[id^="DndLiveRegion"]')?.textContent ?? "";
    await waitFor(() => expect(said()).toMatch(/^(Picked up Night Drive, position 2 of 3|Night Drive is over position 1 of 3)$/));
  });
});
