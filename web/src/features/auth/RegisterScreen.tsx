// Stand-in until the sign-in screens are built.
export function RegisterScreen() {
  return <h1 className="text-2xl font-bold">Sign up</h1>;
}
