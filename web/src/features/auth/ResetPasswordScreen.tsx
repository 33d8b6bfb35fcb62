// Stand-in until the sign-in screens are built.
export function ResetPasswordScreen() {
  return <h1 className="text-2xl font-bold">Reset password</h1>;
}
