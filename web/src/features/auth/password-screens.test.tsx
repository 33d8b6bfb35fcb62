import { act, screen, waitFor } from "@testing-library/react";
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

describe("the reset screen once its form is shown", () => {
  it("keeps the outcome of the reset when the link's status is read again and now says used", async () => {
    mocked.resetPassword.mockResolvedValue({ ok: true, value: undefined });
    const { user, queryClient } = renderWithProviders(<ResetPasswordScreen />, { route: "/reset-password?token=t1" });
    await chooseNewPassword(user);
    await screen.findByRole("heading", { name: "Password updated" });
    // The reset itself used the link up; a later read of its status (back online, say) says so.
    mocked.fetchResetTokenStatus.mockResolvedValue({ ok: true, value: { status: "used" } } as never);
    await act(async () => {
      await queryClient.refetchQueries({ queryKey: ["auth", "reset-token", "t1"] });
      // The cache tells the screen of the new answer on a later task.
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(queryClient.getQueryData(["auth", "reset-token", "t1"])).toBe("used");
    expect(screen.getByRole("heading", { name: "Password updated" })).toBeInTheDocument();
    expect(screen.queryByText("This link has already been used")).toBeNull();
  });
});
