import path from "node:path";
import { describe, it } from "node:test";
import { RuleTester } from "eslint";
import assert from "node:assert/strict";
import { crossing, importBoundaries, pathIn } from "./boundaries.js";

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
  ["the api imports the bridge", "api/tokens.ts", 'import { invoke } from "../desktop/bridge";'],
  ["the session imports the api and the bridge", "query/session.tsx", 'import { invokeCommand } from "../desktop/bridge";'],
  ["the api reads the build's settings", "api/transport.ts", 'import { SERVICE_ORIGIN } from "../config";'],
  ["shared logic reads the build's settings", "lib/paths.ts", 'import { SERVICE_ORIGIN } from "../config";'],
  ["packages are not paths", "features/auth/x.ts", 'import { z } from "zod";'],
  ["a feature imports another feature's entry", "features/shortcuts/keys.ts", 'import * as auth from "../auth";'],
  ["a feature imports another feature's index module", "features/radio/start.ts", 'import { playerStore } from "../player/index";'],
  ["a feature imports shared logic", "features/search/history.ts", 'import { STORAGE_KEYS } from "../../lib/storage-keys";'],
  ["the data layer imports shared logic", "query/startup-cache.ts", 'import { readStorage } from "../lib/storage-keys";'],
  ["shared UI imports the data layer", "components/AppLink.tsx", 'import { entityPath } from "../api/ids";'],
  ["shared UI imports shared logic", "components/app-link.ts", 'import { isKnownPath } from "../lib/paths";'],
  ["shared logic imports shared logic", "lib/format.ts", 'import { x } from "./paths";'],
  ["the page's entry starts the app", "main.tsx", 'import { AppRoot } from "./app/AppRoot";'],
  ["the test helpers reach the app", "test/hooks.tsx", 'import { x } from "../app/frame-shortcuts";'],
  ["a test sets up another feature's insides", "features/collection/collection.test.ts", 'import { initialPlayerFields } from "../player/store";'],
  ["the app reaches a feature's insides", "app/screens/DownloadsScreen.tsx", 'import { DownloadsScreen } from "../../features/offline/DownloadsScreen";'],
  ["a test uses the test helpers", "features/radio/radio.test.ts", 'import { fakeTrack } from "../../test/fakes";'],
  ["a test helper uses another", "test/render.tsx", 'import { fakeBridge } from "./fake-bridge";'],
  ["the page's entry loads the test hooks", "main.tsx", 'const hooks = import("./test/hooks");'],
];

const invalid = [
  ["a feature imports another feature's insides", "features/auth/SignIn.tsx", 'import { theme } from "../appearance/store";'],
  ["a feature imports a module named like an entry inside another feature", "features/auth/x.ts", 'import { y } from "../player/lib/index";'],
  ["a feature re-exports another feature", "features/shortcuts/index.ts", 'export * from "../auth/store";'],
  ["a feature loads another feature lazily", "features/shortcuts/index.ts", 'const m = import("../../features/auth/store");'],
  ["the api imports a feature", "api/client.ts", 'import { session } from "../features/auth/store";'],
  ["the query cache imports a feature", "query/queries.ts", 'export { x } from "../features/library/x";'],
  ["the desktop bridge imports a feature", "desktop/bridge.ts", 'import "../features/appearance/theme";'],
  ["a feature imports the app", "features/home/HomeScreen.tsx", 'import { LoadState } from "../../app/fallbacks";'],
  ["the data layer imports the app", "query/session.tsx", 'import { takePostSignInPath } from "../app/paths";'],
  ["shared UI imports the app", "components/app-link.ts", 'import { isKnownPath } from "../app/paths";'],
  ["shared UI imports a feature", "components/Cards.tsx", 'import { toggleAlbumSaved } from "../features/library";'],
  ["shared logic imports a feature", "lib/format.ts", 'import { formatTime } from "../features/player/viewRules";'],
  ["shared logic imports the data layer", "lib/paths.ts", 'import { api } from "../api/client";'],
  ["shared logic imports shared UI", "lib/paths.ts", 'import { Modal } from "../components/Modal";'],
  ["the data layer imports shared UI", "query/queries.ts", 'import { Modal } from "../components/Modal";'],
  ["the bridge imports the api", "desktop/mini-player.ts", 'import { z } from "../api/notation";'],
  ["the api imports the query cache", "api/client.ts", 'import { queryClient } from "../query/client";'],
  ["a file in a folder placed in no layer", "util/x.ts", 'export const y = 1;'],
  ["the api imports a folder placed in no layer", "api/client.ts", 'import { y } from "../util/y";'],
  ["a folder placed in no layer reaches a feature's insides", "util/x.ts", 'import { theme } from "../features/appearance/store";', 2],
  ["the build's settings import the api", "config.ts", 'import { api } from "./api/client";'],
  ["a test imports the app from a feature", "features/jam/jam.test.ts", 'import { x } from "../../app/jam-banner";'],
  ["a feature imports a test helper", "features/player/controller.ts", 'import { fakeBridge } from "../../test/fake-bridge";'],
  ["shared UI imports a test helper", "components/Modal.tsx", 'import { renderWithProviders } from "../test/render";'],
  ["the data layer imports a test helper", "desktop/bridge.ts", 'import { fakeBridge } from "../test/fake-bridge";'],
  ["the app imports a test helper", "app/AppRoot.tsx", 'import { installHooks } from "../test/hooks";'],
];

tester.run("import-boundaries", importBoundaries, {
  valid: valid.map(([name, file, code]) => ({ name, filename: at(file), code, options })),
  invalid: invalid.map(([name, file, code, errors = 1]) => ({
    name,
    filename: at(file),
    code,
    options,
    errors: Array.from({ length: errors }, () => ({ messageId: "crossing" })),
  })),
});

// Features that import each other, directly or round other features.
const graph = new Map([
  ["collection", new Set(["player", "library"])],
  ["library", new Set([])],
  ["player", new Set(["library"])],
  ["sidebar", new Set(["collection"])],
  ["shortcuts", new Set(["sidebar"])],
]);
const featurePath = (from, to) => pathIn(graph, from, to);

describe("features never import each other in a circle", () => {
  const cases = [
    ["an import down the graph", "features/collection/play.ts", "features/player/index.ts", null],
    ["a feature nothing leads back from", "features/shortcuts/run.ts", "features/library/index.ts", null],
    ["an import back up", "features/library/store.ts", "features/collection/index.ts", "library → collection → library"],
    ["a way round three features", "features/library/x.ts", "features/shortcuts/index.ts", "library → shortcuts → sidebar → collection → library"],
    ["a test may import back up", "features/library/x.test.ts", "features/collection/index.ts", null],
  ];
  for (const [name, importer, target, circle] of cases) {
    it(name, () => {
      const reason = crossing(at(importer), at(target), srcDir, featurePath);
      if (circle === null) assert.equal(reason, null);
      else assert.match(reason ?? "", new RegExp(`\\(${circle}\\)`));
    });
  }
});
