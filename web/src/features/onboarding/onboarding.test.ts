import { describe, expect, it } from "vitest";
import { buildTaste, greetingName, MAX_PER_KIND, sameArtist, toggleChoice } from "./choices";

describe("onboarding choices", () => {
  const twelve = Array.from({ length: MAX_PER_KIND }, (_, i) => `g${i}`);
  it.each([
    ["a new choice joins", ["pop"], "rock", ["pop", "rock"]],
    ["a second press unchooses", ["pop", "rock"], "pop", ["rock"]],
    ["a thirteenth choice is ignored", twelve, "extra", twelve],
    ["unchoosing at twelve still works", twelve, "g0", twelve.slice(1)],
  ])("%s", (_name, chosen, value, expected) => {
    expect(toggleChoice(chosen, value)).toEqual(expected);
  });

  it("artists are the same when their ids are", () => {
    const a = { id: "qa1", name: "A", imageUrl: null, subtitle: "" };
    expect(toggleChoice([a], { ...a, name: "renamed" }, sameArtist)).toEqual([]);
  });

  it.each([
    ["Dana Scully", "Dana"],
    ["  Fox   Mulder ", "Fox"],
    ["", ""],
    [null, ""],
  ])("greets %j as %j", (name, expected) => {
    expect(greetingName(name)).toBe(expected);
  });

  it("the taste carries each artist as id and name only, dropping unreadable ones", () => {
    const taste = buildTaste(["pop"], ["english"], [
      { id: "qa1", name: "A", imageUrl: "https://x", subtitle: "s" },
      { id: "", name: "nameless id", imageUrl: null, subtitle: "" },
    ]);
    expect(taste).toEqual({ genres: ["pop"], languages: ["english"], artists: [{ id: "qa1", name: "A" }] });
  });
});
