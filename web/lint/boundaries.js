// The import boundaries of the web client, checked on paths so that no module
// resolver is needed (a resolver that cannot resolve an import would let it
// through unchecked):
//   - a feature (src/features/<name>/) imports another feature only through
//     that feature's entry (its index module), never its insides;
//   - the data layer (src/api, src/query, src/desktop) imports no feature.
// The composition root (src/app) and tests of the app may import any feature.

import path from "node:path";

const DATA_LAYER = new Set(["api", "query", "desktop"]);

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

/** Tests may set up another feature's state through its insides (stores, fixtures). */
const isTest = (file) => /\.test\.tsx?$/.test(file);

/** Why an import from `importer` of `target` (both absolute paths) crosses a boundary, or null. */
export function crossing(importer, target, srcDir) {
  const from = placeOf(importer, srcDir);
  const to = placeOf(target, srcDir);
  if (!from || !to || to.area !== "features" || !to.feature) return null;
  if (from.area === "features" && from.feature && from.feature !== to.feature && !isFeatureEntry(target, srcDir, to.feature) && !isTest(importer)) {
    return `feature "${from.feature}" must not import the insides of feature "${to.feature}": import its index, or move what both need to components/ or the data layer`;
  }
  if (DATA_LAYER.has(from.area)) {
    return `the data layer (${from.area}/) must not import feature "${to.feature}"`;
  }
  return null;
}

/** The ESLint rule; its option is the absolute path of src/. */
export const importBoundaries = {
  meta: {
    type: "problem",
    docs: { description: "Features import other features only through their index; the data layer imports no feature." },
    schema: [{ type: "object", properties: { srcDir: { type: "string" } }, required: ["srcDir"], additionalProperties: false }],
    messages: { crossing: "{{reason}}" },
  },
  create(context) {
    const srcDir = context.options[0].srcDir;
    const importer = context.filename;
    function check(node, source) {
      if (!source || source.type !== "Literal" || typeof source.value !== "string") return;
      const specifier = source.value;
      if (!specifier.startsWith("./") && !specifier.startsWith("../")) return;
      const reason = crossing(importer, path.resolve(path.dirname(importer), specifier), srcDir);
      if (reason) context.report({ node: source, messageId: "crossing", data: { reason } });
    }
    return {
      ImportDeclaration: (node) => check(node, node.source),
      ExportNamedDeclaration: (node) => check(node, node.source),
      ExportAllDeclaration: (node) => check(node, node.source),
      ImportExpression: (node) => check(node, node.source),
    };
  },
};

export default { rules: { "import-boundaries": importBoundaries } };
