export { AccountScreen } from "../../features/account";
