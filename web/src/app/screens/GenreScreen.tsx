export { GenreScreen } from "./collection/GenrePage";
