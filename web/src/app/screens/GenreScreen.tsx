export { GenreScreen } from "../../features/collection/GenrePage";
