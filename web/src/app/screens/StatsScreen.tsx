export { StatsScreen } from "../../features/insights/stats/StatsScreen";
