export {
  CapsuleArtistsScreen,
  CapsuleScreen,
  CapsuleTimeListenedScreen,
  CapsuleTracksScreen,
} from "../../features/insights/capsule/CapsuleScreens";
