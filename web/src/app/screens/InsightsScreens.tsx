import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function DnaScreen() {
  return <ScreenPlaceholder screen="DnaScreen" />;
}

export function TimeMachineScreen() {
  return <ScreenPlaceholder screen="TimeMachineScreen" />;
}

export function PlaylistDnaScreen() {
  return <ScreenPlaceholder screen="PlaylistDnaScreen" />;
}

export { RadioScreen } from "../../features/radio";
