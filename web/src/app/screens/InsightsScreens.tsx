import { ScreenPlaceholder } from "../ScreenPlaceholder";


export function TimeMachineScreen() {
  return <ScreenPlaceholder screen="TimeMachineScreen" />;
}


export { RadioScreen } from "../../features/radio";
export { PlaylistDnaScreen } from "../../features/insights/playlistDna/PlaylistDnaScreen";
export { DnaScreen } from "../../features/insights/dna/DnaScreen";
