export { SearchScreen } from "../../features/search/SearchScreen";
