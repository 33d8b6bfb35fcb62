// The rules live in lint/ together with ESLint and its plug-ins.
export { default } from "./lint/config.js";
