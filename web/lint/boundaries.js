// The layers of the web client, checked on paths so that no module resolver is
// needed (a resolver that cannot resolve an import would let it through
// unchecked). From the bottom up:
//   1. the data layer: src/desktop (the bridge to the native side), then
//      src/api (the service's contracts and transport), then src/query (the
//      query cache and the session); each imports only those before it;
//   2. shared code: src/components (shared UI) and src/lib (shared logic that is
//      not UI; it imports nothing outside lib/, so every layer may use it;
//      src/config.ts, the build's settings, sits with it);
//   3. the features: src/features/<name>/;
//   4. the composition root: src/app (and src/main.tsx, the page's entry).
// A layer imports only the layers below it; nothing imports app/. A feature
// imports another feature only through that feature's entry (its index
// module), and no two features import each other, however long the way round.
// Tests may set up another feature's state through its insides, and the test
// helpers (src/test) may reach everything; only tests, the helpers themselves
// and the page's entry (behind the test hooks' switch) import the helpers. Every folder and file of src/ is
// placed here: one that is not is refused until it is given its layer.

import fs from "node:fs";
import path from "node:path";

/** The data layer's folders from the bottom up. */
const DATA_ORDER = ["desktop", "api", "query"];
const DATA_LAYER = new Set(DATA_ORDER);
const SHARED = new Set(["components", "lib"]);
/** Every place of src/ a file may be in: the folders above and the files at its top. */
const PLACED = new Set([...DATA_ORDER, ...SHARED, "features", "app", "test", "config", "config.ts", "main.tsx", "vite-env.d.ts", "index.css"]);
const isConfig = (area) => area === "config" || area === "config.ts";

/** Why a place is refused: it is in no layer (null when it is placed). */
export function unplaced(place) {
  if (PLACED.has(place.area) || isTest(place.area)) return null;
  return `src/${place.area} is in no layer: give it one in lint/boundaries.js before anything uses it`;
}

/** Where a file of src/ sits: { area, feature } (feature only under features/). */
export function placeOf(file, srcDir) {
  const relative = path.relative(srcDir, file);
  if (relative.startsWith("..") || path.isAbsolute(relative)) return null;
  const [area, second] = relative.split(path.sep);
  return { area, feature: area === "features" ? (second ?? null) : null };
}

/** Whether `target` names a feature's entry: the feature's folder itself or its index module. */
function isFeatureEntry(target, srcDir, feature) {
  const rest = path.relative(path.join(srcDir, "features", feature), target);
  return rest === "" || /^index(\.tsx?|\.js)?$/.test(rest);
}

const isTest = (file) => /\.test\.tsx?$/.test(file);

/** The name of a layer as the messages give it. */
function layerName(place) {
  if (DATA_LAYER.has(place.area)) return `the data layer (${place.area}/)`;
  if (place.area === "features") return `feature "${place.feature}"`;
  return `${place.area}/`;
}

/**
 * Why an import from `importer` of `target` (both absolute paths) crosses a
 * boundary, or null. `featurePath(from, to)` gives the features on a way from
 * feature `from` to feature `to` through the other features' imports, or null.
 */
export function crossing(importer, target, srcDir, featurePath = () => null) {
  const from = placeOf(importer, srcDir);
  const to = placeOf(target, srcDir);
  if (!from || !to) return null;
  const refused = unplaced(from) ?? unplaced(to);
  if (refused) return refused;
  if (from.area === to.area && from.feature === to.feature) return null;
  if (from.area === "test" || from.area === "main.tsx") return null;
  if (to.area === "test" && !isTest(importer)) {
    return `${layerName(from)} must not import the test helpers (test/): only tests, the helpers themselves and the page's entry (behind the test hooks' switch) use them`;
  }
  if (isConfig(to.area) && from.area === "lib") return null;
  if (isConfig(from.area)) return `config.ts holds the build's settings and imports nothing of src/, not ${to.area}`;
  if (DATA_LAYER.has(from.area) && DATA_LAYER.has(to.area) && DATA_ORDER.indexOf(to.area) > DATA_ORDER.indexOf(from.area)) {
    return `the data layer's ${from.area}/ must not import ${to.area}/: ${DATA_ORDER.join("/ < ")}/, each imports only those before it`;
  }
  if (to.area === "app") {
    return `${layerName(from)} must not import app/: app/ composes the client and nothing imports it; move what is shared to components/ or lib/`;
  }
  if (from.area === "lib" && to.area !== "lib") {
    return `lib/ holds shared logic that imports nothing outside lib/, not ${to.area}/`;
  }
  if ((DATA_LAYER.has(from.area) || SHARED.has(from.area)) && to.area === "features") {
    return `${layerName(from)} must not import feature "${to.feature}"`;
  }
  if (DATA_LAYER.has(from.area) && to.area === "components") {
    return `${layerName(from)} must not import components/: shared UI sits above the data layer`;
  }
  if (from.area !== "features" || to.area !== "features" || !to.feature) return null;
  if (!isFeatureEntry(target, srcDir, to.feature) && !isTest(importer)) {
    return `feature "${from.feature}" must not import the insides of feature "${to.feature}": import its index, or move what both need to components/, lib/ or the data layer`;
  }
  if (isTest(importer)) return null;
  const back = featurePath(to.feature, from.feature);
  if (back) {
    return `features "${from.feature}" and "${to.feature}" must not import each other (${[from.feature, to.feature, ...back].join(" → ")}): move what both need down a layer, or let app/ wire them together`;
  }
  return null;
}

const SPECIFIER = /(?:^|[\s;])(import|export)\s+(type\s+)?(?:[^'";]*?\sfrom\s*)?["'](\.{1,2}\/[^"']+)["']|import\(\s*["'](\.{1,2}\/[^"']+)["']\s*\)/g;

/**
 * The features each feature imports at run time (type-only imports and tests
 * left out), read from the files under src/features/.
 */
export function readFeatureGraph(srcDir) {
  const graph = new Map();
  const featuresDir = path.join(srcDir, "features");
  if (!fs.existsSync(featuresDir)) return graph;
  const walk = (dir, feature) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file, feature);
      else if (/\.tsx?$/.test(entry.name) && !isTest(entry.name)) {
        const text = fs.readFileSync(file, "utf8");
        for (const match of text.matchAll(SPECIFIER)) {
          if (match[2]) continue;
          const to = placeOf(path.resolve(dir, match[3] ?? match[4]), srcDir);
          if (to?.area === "features" && to.feature && to.feature !== feature) graph.get(feature).add(to.feature);
        }
      }
    }
  };
  for (const entry of fs.readdirSync(featuresDir, { withFileTypes: true })) {
    if (!entry.isDirectory()) continue;
    graph.set(entry.name, new Set());
    walk(path.join(featuresDir, entry.name), entry.name);
  }
  return graph;
}

/** The features on a way from `from` to `to` in `graph` (`from` left out, `to` last), or null. */
export function pathIn(graph, from, to) {
  const previous = new Map([[from, null]]);
  const queue = [from];
  while (queue.length > 0) {
    const at = queue.shift();
    if (at === to) {
      const way = [];
      for (let step = at; step !== from; step = previous.get(step)) way.unshift(step);
      return way;
    }
    for (const next of graph.get(at) ?? []) {
      if (!previous.has(next)) {
        previous.set(next, at);
        queue.push(next);
      }
    }
  }
  return null;
}

const graphs = new Map();

/** The ESLint rule; its option is the absolute path of src/. */
export const importBoundaries = {
  meta: {
    type: "problem",
    docs: { description: "Layers import only the layers below them; features import other features only through their index, and never in a circle." },
    schema: [{ type: "object", properties: { srcDir: { type: "string" } }, required: ["srcDir"], additionalProperties: false }],
    messages: { crossing: "{{reason}}" },
  },
  create(context) {
    const srcDir = context.options[0].srcDir;
    const importer = context.filename;
    // One reading of the feature graph per lint run and src/.
    const featurePath = (from, to) => {
      if (!graphs.has(srcDir)) graphs.set(srcDir, readFeatureGraph(srcDir));
      return pathIn(graphs.get(srcDir), from, to);
    };
    function check(node, source, typeOnly) {
      if (!source || source.type !== "Literal" || typeof source.value !== "string") return;
      const specifier = source.value;
      if (!specifier.startsWith("./") && !specifier.startsWith("../")) return;
      const reason = crossing(importer, path.resolve(path.dirname(importer), specifier), srcDir, typeOnly ? () => null : featurePath);
      if (reason) context.report({ node: source, messageId: "crossing", data: { reason } });
    }
    const typeOnly = (node) =>
      node.importKind === "type" ||
      node.exportKind === "type" ||
      (node.specifiers?.length > 0 && node.specifiers.every((s) => s.importKind === "type" || s.exportKind === "type"));
    return {
      Program: (node) => {
        const place = placeOf(importer, srcDir);
        const refused = place && unplaced(place);
        if (refused) context.report({ node, messageId: "crossing", data: { reason: refused } });
      },
      ImportDeclaration: (node) => check(node, node.source, typeOnly(node)),
      ExportNamedDeclaration: (node) => check(node, node.source, typeOnly(node)),
      ExportAllDeclaration: (node) => check(node, node.source, typeOnly(node)),
      ImportExpression: (node) => check(node, node.source, false),
    };
  },
};

export default { rules: { "import-boundaries": importBoundaries } };
