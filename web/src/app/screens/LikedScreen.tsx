export { LikedScreen } from "./collection/LikedPage";
