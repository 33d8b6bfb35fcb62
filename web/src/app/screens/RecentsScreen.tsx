export { RecentsScreen } from "./collection/RecentsPage";
