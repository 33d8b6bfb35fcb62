// Onboarding: the taste steps of a new account, and the artist search that the account screen reuses.

export { OnboardingScreen } from "./OnboardingScreen";
export { useArtistSearch, type ArtistSearch } from "./useArtistSearch";
