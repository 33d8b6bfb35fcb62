// Stand-in until the sign-in screens are built.
export function ForgotPasswordScreen() {
  return <h1 className="text-2xl font-bold">Forgot password</h1>;
}
