import { screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../api/endpoints";
import { failure } from "../../api/client";
import { renderWithProviders } from "../../test/render";
import { ForgotPasswordScreen } from "./ForgotPasswordScreen";
import { ResetPasswordScreen } from "./ResetPasswordScreen";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  requestPasswordReset: vi.fn(),
  resetPassword: vi.fn(),
  fetchResetTokenStatus: vi.fn(),
}));

const mocked = vi.mocked(api);

beforeEach(() => {
  vi.clearAllMocks();
  mocked.requestPasswordReset.mockResolvedValue({ ok: true, value: undefined });
  mocked.fetchResetTokenStatus.mockResolvedValue({ ok: true, value: { status: "valid" } } as never);
});

type User = ReturnType<typeof renderWithProviders>["user"];

async function sendResetLink(user: User) {
  await user.type(await screen.findByRole("textbox", { name: "Email" }), "ann@example.com{Enter}");
}

async function chooseNewPassword(user: User) {
  await user.type(await screen.findByLabelText("New password", { selector: "input" }), "Secret-password-1");
  await user.type(screen.getByLabelText("Confirm new password", { selector: "input" }), "Secret-password-1{Enter}");
}

describe("a password form submitted from the keyboard and replaced by its outcome", () => {
  it.each([
    { outcome: "Check your inbox", route: "/forgot-password", Screen: ForgotPasswordScreen, fill: sendResetLink, refusal: null },
    { outcome: "Password updated", route: "/reset-password?token=t1", Screen: ResetPasswordScreen, fill: chooseNewPassword, refusal: null },
    {
      outcome: "This link has already been used",
      route: "/reset-password?token=t1",
      Screen: ResetPasswordScreen,
      fill: chooseNewPassword,
      refusal: "used_token",
    },
  ])("gives the focus to the heading of $outcome", async ({ outcome, route, Screen, fill, refusal }) => {
    mocked.resetPassword.mockResolvedValue(
      refusal === null ? { ok: true, value: undefined } : { ok: false, failure: { ...failure("conflict", "Used.", 409), details: { reason: refusal } } },
    );
    const { user } = renderWithProviders(<Screen />, { route });
    await fill(user);
    await waitFor(() => expect(screen.getByRole("heading", { name: outcome })).toHaveFocus());
  });
});
