export { ImportScreen } from "../../features/import";
