// ESLint configuration of the web client (web/eslint.config.js re-exports it).
// Syntax-only rules: the type checker runs separately (npm run typecheck).

import path from "node:path";
import { fileURLToPath } from "node:url";
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import jsxA11y from "eslint-plugin-jsx-a11y";
import query from "@tanstack/eslint-plugin-query";
import globals from "globals";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import boundaries from "./boundaries.js";

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const srcDir = path.join(webDir, "src");

export default tseslint.config(
  { ignores: ["dist/**", "dist-dev/**", "node_modules/**", "lint/node_modules/**", "coverage/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    rules: {
      // The type checker reports these (noUnusedLocals, noUnusedParameters) with fewer false alarms.
      "@typescript-eslint/no-unused-vars": "off",
      "no-undef": "off",
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks, "@tanstack/query": query, quorvane: boundaries, "import-x": importX, "jsx-a11y": jsxA11y },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })],
    },
    rules: {
      ...reactHooks.configs.flat.recommended.rules,
      ...jsxA11y.flatConfigs.recommended.rules,
      // autoFocus is used only in dialogs and fields the user has just opened, where the focus goes
      // to the first field as the dialog pattern asks.
      "jsx-a11y/no-autofocus": "off",
      "react-hooks/exhaustive-deps": "error",
      ...query.configs["flat/recommended"][0].rules,
      "quorvane/import-boundaries": ["error", { srcDir }],
      // No two modules import each other, however long the way round; type-only imports may.
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      // Dates, times and numbers are formatted through lib/intl, whose formatters are made once and kept:
      // the engine's shortcuts and a formatter made per call each build one, which the desktop window's
      // engine holds until its collector gets round to it.
      "no-restricted-syntax": [
        "error",
        {
          selector: "CallExpression[callee.property.name=/^toLocale(Date|Time)?String$/]",
          message: "Format through lib/intl (dateText, timeText, numberText): each call of the engine's shortcut builds a formatter.",
        },
        {
          selector: ":matches(NewExpression, CallExpression)[callee.object.name='Intl'][callee.property.name=/Format$/]",
          message: "Take the formatter from lib/intl (dateTimeFormat, numberFormat, relativeTimeFormat): it is made once and kept.",
        },
      ],
      "no-restricted-imports": [
        "error",
        {
          paths: [
            {
              name: "framer-motion",
              importNames: ["motion"],
              message: "Use m: LazyMotion in the app root loads the animation features after the first chunk.",
            },
            {
              name: "zod",
              message: "Import z from lib/schema (or api/notation for the service's contracts): it sets zod up for the page's policy (no eval).",
            },
          ],
          patterns: [{ group: ["zod/*"], message: "Import z from lib/schema." }],
        },
      ],
    },
  },
  {
    files: ["src/lib/intl.ts", "src/**/*.test.{ts,tsx}", "src/test/**"],
    rules: { "no-restricted-syntax": "off" },
  },
  {
    files: ["src/lib/schema.ts"],
    rules: { "no-restricted-imports": "off" },
  },
  {
    files: ["tests/**/*.ts", "*.config.ts", "scripts/**/*.{js,mjs}", "lint/**/*.js", "eslint.config.js"],
    languageOptions: { globals: globals.node },
  },
);
