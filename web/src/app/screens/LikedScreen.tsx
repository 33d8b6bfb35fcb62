export { LikedScreen } from "../../features/collection/LikedPage";
