import { signedInPaths, type SignedInScreen } from "../lib/paths";

/** A screen that is not built yet: its title in the frame, nothing more. */
export function ScreenPlaceholder({ screen }: { screen: SignedInScreen | "OnboardingScreen" }) {
  const title = screen === "OnboardingScreen" ? "Welcome" : signedInPaths.find((r) => r.screen === screen)?.title;
  return (
    <section className="px-8 pb-16 pt-6" data-screen={screen}>
      <h1 className="text-3xl font-bold tracking-tight">{title}</h1>
    </section>
  );
}
