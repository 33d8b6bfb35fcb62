// Radio stations and the recommendation controls.

export { RadioScreen } from "./RadioScreen";
export { RecommendationControls } from "./RecommendationControls";
export { StationArtwork } from "./StationArtwork";
export { StationTuner } from "./StationTuner";
export { retuneStation, startRadio } from "./station";
export * from "./actions";
