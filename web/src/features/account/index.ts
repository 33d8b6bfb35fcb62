// The account settings screen.

export { AccountScreen } from "./AccountScreen";
