export { RecentsScreen } from "../../features/collection/RecentsPage";
