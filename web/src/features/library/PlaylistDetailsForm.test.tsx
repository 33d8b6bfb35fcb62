import { screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderWithProviders } from "../../test/render";
import { PlaylistDetailsForm } from "./PlaylistDetailsForm";

const long = "d".repeat(310);

describe("the playlist name-and-description form", () => {
  it.each([
    { typedName: "  Road  ", typedDescription: "   ", saved: { name: "Road", description: null } },
    { typedName: "Road", typedDescription: "  for the drive ", saved: { name: "Road", description: "for the drive" } },
    { typedName: "Road", typedDescription: long, saved: { name: "Road", description: "d".repeat(300) } },
    { typedName: "   ", typedDescription: "words", saved: null },
  ])("name $typedName saves $saved", async ({ typedName, typedDescription, saved }) => {
    const onSave = vi.fn();
    const { user } = renderWithProviders(<PlaylistDetailsForm initialName="" initialDescription="" onSave={onSave} />);
    await user.type(screen.getByLabelText("Name"), typedName);
    // Pasting stands for a long text: typing 310 keys one by one is slow.
    await user.click(screen.getByLabelText("Description"));
    await user.paste(typedDescription);
    await user.click(screen.getByRole("button", { name: "Save" }));
    if (saved === null) expect(onSave).not.toHaveBeenCalled();
    else expect(onSave).toHaveBeenCalledWith(saved);
  });

  it("while a save runs, Save reads \"Saving...\" and cannot be pressed (it keeps the focus)", async () => {
    const onSave = vi.fn();
    const { user } = renderWithProviders(<PlaylistDetailsForm initialName="Road" onSave={onSave} busy />);
    const saving = screen.getByRole("button", { name: "Saving..." });
    expect(saving).toHaveAttribute("aria-disabled", "true");
    await user.click(saving);
    await user.type(screen.getByLabelText("Name"), "{Enter}");
    expect(onSave).not.toHaveBeenCalled();
  });
});
