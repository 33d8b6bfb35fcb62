import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function DnaScreen() {
  return <ScreenPlaceholder screen="DnaScreen" />;
}

export function TimeMachineScreen() {
  return <ScreenPlaceholder screen="TimeMachineScreen" />;
}


export { RadioScreen } from "../../features/radio";
export { PlaylistDnaScreen } from "../../features/insights/playlistDna/PlaylistDnaScreen";
