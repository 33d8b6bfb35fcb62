// Loaded on demand: the screen lives with the offline downloads.
export { DownloadsScreen } from "../../features/offline/DownloadsScreen";
