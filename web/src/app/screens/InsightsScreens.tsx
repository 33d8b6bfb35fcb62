export { DnaScreen } from "../../features/insights/dna/DnaScreen";
export { TimeMachineScreen } from "../../features/insights/timeMachine/TimeMachineScreen";
export { PlaylistDnaScreen } from "../../features/insights/playlistDna/PlaylistDnaScreen";
export { RadioScreen } from "../../features/radio";
