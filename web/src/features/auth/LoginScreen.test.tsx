// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { screen } from "@testing-library/react";
import { renderWithProviders } from "../../test/render";
import { LoginScreen } from "./LoginScreen";

describe("the sign-in screen", () => {
  it("puts the focus in its first field when it opens", async () => {
    renderWithProviders(<LoginScreen />, { route: "/login" });
    const email = await screen.findByRole("textbox", { name: "Email" });
    expect(document.activeElement).toBe(email);
  });
});
