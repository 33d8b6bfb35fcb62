import path from "node:path";
import { describe, it } from "node:test";
import { RuleTester } from "eslint";
import { importBoundaries } from "./boundaries.js";

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

const srcDir = path.resolve("/web/src");
const at = (file) => path.join(srcDir, file);
const options = [{ srcDir }];
const tester = new RuleTester({ languageOptions: { ecmaVersion: 2022, sourceType: "module" } });

const valid = [
  ["a feature imports its own insides", "features/auth/screens/SignIn.tsx", 'import { useSession } from "../store";'],
  ["a feature imports shared components", "features/auth/SignIn.tsx", 'import { Button } from "../../components/Button";'],
  ["a feature imports the data layer", "features/appearance/store.ts", 'import { endpoints } from "../../api/endpoints";'],
  ["the app composes features", "app/routes.tsx", 'import { SignIn } from "../features/auth/SignIn";'],
  ["the data layer imports the data layer", "query/queries.ts", 'import { api } from "../api/client";'],
  ["packages are not paths", "features/auth/x.ts", 'import { z } from "zod";'],
  ["a feature imports another feature's entry", "features/shortcuts/keys.ts", 'import * as auth from "../auth";'],
  ["a feature imports another feature's index module", "features/radio/start.ts", 'import { playerStore } from "../player/index";'],
];

const invalid = [
  ["a feature imports another feature's insides", "features/auth/SignIn.tsx", 'import { theme } from "../appearance/store";'],
  ["a feature imports a module named like an entry inside another feature", "features/auth/x.ts", 'import { y } from "../player/lib/index";'],
  ["a feature re-exports another feature", "features/shortcuts/index.ts", 'export * from "../auth/store";'],
  ["a feature loads another feature lazily", "features/shortcuts/index.ts", 'const m = import("../../features/auth/store");'],
  ["the api imports a feature", "api/client.ts", 'import { session } from "../features/auth/store";'],
  ["the query cache imports a feature", "query/queries.ts", 'export { x } from "../features/library/x";'],
  ["the desktop bridge imports a feature", "desktop/bridge.ts", 'import "../features/appearance/theme";'],
];

tester.run("import-boundaries", importBoundaries, {
  valid: valid.map(([name, file, code]) => ({ name, filename: at(file), code, options })),
  invalid: invalid.map(([name, file, code]) => ({ name, filename: at(file), code, options, errors: [{ messageId: "crossing" }] })),
});
