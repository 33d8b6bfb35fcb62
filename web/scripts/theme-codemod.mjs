#!/usr/bin/env node
// Rewrites colour classes in the web client's sources so that they come from
// the theme's Tailwind colours (defined once in src/index.css under @theme):
//
//   text-[rgb(var(--qvn-text-muted))]      -> text-fg-muted
//   bg-[rgb(var(--qvn-accent)/0.2)]        -> bg-accent/20
//   bg-white/10, border-white/10, ring-...  -> bg-ink/10, border-ink/10, ...
//   text-white, text-white/70               -> text-fg, text-fg/70
//   hover:border-white                      -> hover:border-ink
//   text-red-400, text-amber-200 ...        -> text-danger, text-warning, text-info, text-success
//
// Colours that stay fixed on purpose are left alone: text on the accent
// (text-black), solid white or black surfaces, and black shades over artwork.
// Safe to run again: rewritten classes no longer match.
//
// Usage: node scripts/theme-codemod.mjs [--check]   (from web/; --check lists files and changes nothing)

import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";

/** Colour role of the style sheet's tokens -> the theme colour's name. */
export const ROLE_TO_COLOUR = {
  base: "surface",
  elevated: "elevated",
  highlight: "highlight",
  card: "card",
  "card-alt": "card-alt",
  inset: "inset",
  "border-subtle": "border-subtle",
  "border-muted": "border-muted",
  ink: "ink",
  paper: "paper",
  text: "fg",
  "text-muted": "fg-muted",
  "text-dim": "fg-dim",
  "text-bright": "fg-bright",
  accent: "accent",
  "accent-bright": "accent-bright",
  danger: "danger",
  warning: "warning",
  info: "info",
  success: "success",
};

/** Fixed status text colours -> the theme's status colour (darker in the light theme). */
const STATUS_TEXT = [
  [/\btext-red-(?:200|300|400)\b/g, "text-danger"],
  [/\btext-(?:amber-(?:200|300|400)|orange-400)\b/g, "text-warning"],
  [/\btext-sky-(?:200|300|400)\b/g, "text-info"],
  [/\btext-green-400\b/g, "text-success"],
];

const PERCENT = (alpha) => String(Math.round(Number(alpha) * 100));

/** Rewrites one source text; answers the new text. */
export function rewrite(source) {
  let text = source.replace(
    /\[rgb\(var\(--qvn-([a-z-]+)\)(?:(?:_?\/_?)([0-9.]+))?\)\]/g,
    (whole, role, alpha) => {
      const colour = ROLE_TO_COLOUR[role];
      if (!colour) return whole;
      return alpha === undefined ? colour : `${colour}/${PERCENT(alpha)}`;
    },
  );
  // Translucent white layers over the surfaces follow the theme's ink.
  text = text.replace(/\b(bg|border|ring|divide|stroke|outline)-white\/(\d+)\b/g, "$1-ink/$2");
  // White text is the theme's text colour.
  text = text.replace(/\btext-white(\/\d+)?\b/g, (_, alpha = "") => `text-fg${alpha}`);
  // A solid white border or ring (a hover edge) is the theme's ink.
  text = text.replace(/\b(border|ring|outline)-white\b(?!\/)/g, "$1-ink");
  for (const [pattern, colour] of STATUS_TEXT) text = text.replace(pattern, colour);
  return text;
}

function* sources(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* sources(path);
    else if (/\.(tsx|ts)$/.test(name) && !/\.test\.tsx?$/.test(name)) yield path;
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const check = process.argv.includes("--check");
  const root = new URL("../src", import.meta.url).pathname;
  let changed = 0;
  for (const path of sources(root)) {
    const before = readFileSync(path, "utf8");
    const after = rewrite(before);
    if (after === before) continue;
    changed += 1;
    if (check) console.log(relative(process.cwd(), path));
    else writeFileSync(path, after);
  }
  console.log(`${changed} file(s) ${check ? "would change" : "changed"}`);
  if (check && changed > 0) process.exitCode = 1;
}
