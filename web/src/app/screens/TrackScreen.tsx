export { TrackScreen } from "../../features/collection/TrackPage";
