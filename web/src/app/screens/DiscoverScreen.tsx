export { DiscoverScreen } from "../../features/home/DiscoverScreen";
