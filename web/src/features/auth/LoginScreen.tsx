// Stand-in until the sign-in screens are built.
export function LoginScreen() {
  return <h1 className="text-2xl font-bold">Log in</h1>;
}
