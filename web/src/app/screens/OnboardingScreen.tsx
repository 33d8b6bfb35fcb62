export { OnboardingScreen } from "../../features/onboarding";
