// The import from another service: the screen on "/import".

export { ImportScreen } from "./ImportScreen";
