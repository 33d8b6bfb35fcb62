export { ArchiveScreen } from "../../features/insights/archive/ArchiveScreen";
