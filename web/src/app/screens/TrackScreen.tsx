export { TrackScreen } from "./collection/TrackPage";
