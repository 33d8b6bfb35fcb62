// A quicker way through a contract. The page admits no eval, so the schema
// library checks every answer through its generic, interpreted path: for a
// playlist of thousands of songs that costs hundreds of milliseconds before
// the first row can be drawn. This module turns a schema into plain closures
// once (per schema) and runs those instead. It reads the same schema, so the
// rules are still written once, in the contracts:
//   - the plain kinds (text and its refinements, numbers with integer and bound checks, booleans,
//     enumerations, literals, null/absent wrappers, arrays, records that drop
//     or keep unknown keys) are read here, with the schema library's result;
//   - anything else (transforms, unions, formats, patterns) is handed to
//     the schema library for that value alone;
//   - when the quick read says no, the schema library reads the whole answer
//     again and its verdict stands, so a mismatch is judged exactly as before.

import type { z } from "./notation";

const REJECT: unique symbol = Symbol("reject");
type Reader = (value: unknown) => unknown;

// The parts of the schema library's definitions read here.
interface Check {
  check?: string;
  format?: string;
  value?: unknown;
  fn?: unknown;
  inclusive?: boolean;
  maximum?: number;
  minimum?: number;
  when?: unknown;
}
interface Definition {
  type: string;
  checks?: { _zod: { def: Check } }[];
  innerType?: Schema;
  element?: Schema;
  shape?: Record<string, Schema>;
  catchall?: Schema;
  entries?: Record<string, unknown>;
  values?: readonly unknown[];
}
interface Schema {
  _zod: { def: Definition };
  safeParse(value: unknown): { success: boolean; data?: unknown };
}

const readers = new WeakMap<Schema, Reader>();

function delegate(schema: Schema): Reader {
  return (value) => {
    const result = schema.safeParse(value);
    return result.success ? result.data : REJECT;
  };
}

function checksOf(def: Definition): Check[] | null {
  const checks = (def.checks ?? []).map((check) => check._zod.def);
  return checks.some((check) => check.when !== undefined) ? null : checks;
}

function stringReader(schema: Schema): Reader {
  const checks = checksOf(schema._zod.def);
  if (checks === null) return delegate(schema);
  const tests: ((value: string) => unknown)[] = [];
  for (const check of checks) {
    // A refinement: its function, called as the schema library calls it; a promise is left to the library.
    if (check.check === "custom" && typeof check.fn === "function") tests.push(check.fn as (value: string) => unknown);
    else return delegate(schema);
  }
  if (tests.length === 0) return (value) => (typeof value === "string" ? value : REJECT);
  return (value) => {
    if (typeof value !== "string") return REJECT;
    for (const test of tests) {
      const verdict = test(value);
      if (verdict instanceof Promise) return delegate(schema)(value);
      if (!verdict) return REJECT;
    }
    return value;
  };
}

function numberReader(schema: Schema): Reader {
  const checks = checksOf(schema._zod.def);
  if (checks === null) return delegate(schema);
  const tests: ((value: number) => boolean)[] = [];
  for (const check of checks) {
    if (check.check === "number_format" && check.format === "safeint") tests.push(Number.isSafeInteger);
    else if (check.check === "greater_than" && typeof check.value === "number") {
      const bound = check.value;
      tests.push(check.inclusive ? (value) => value >= bound : (value) => value > bound);
    } else if (check.check === "less_than" && typeof check.value === "number") {
      const bound = check.value;
      tests.push(check.inclusive ? (value) => value <= bound : (value) => value < bound);
    } else return delegate(schema);
  }
  return (value) => {
    if (typeof value !== "number" || !Number.isFinite(value)) return REJECT;
    for (const test of tests) if (!test(value)) return REJECT;
    return value;
  };
}

function arrayReader(schema: Schema): Reader {
  const def = schema._zod.def;
  const checks = checksOf(def);
  if (checks === null || !def.element) return delegate(schema);
  let min = 0;
  let max = Number.POSITIVE_INFINITY;
  for (const check of checks) {
    if (check.check === "max_length" && typeof check.maximum === "number") max = Math.min(max, check.maximum);
    else if (check.check === "min_length" && typeof check.minimum === "number") min = Math.max(min, check.minimum);
    else return delegate(schema);
  }
  const element = readerOf(def.element);
  return (value) => {
    if (!Array.isArray(value) || value.length < min || value.length > max) return REJECT;
    const out: unknown[] = new Array(value.length);
    for (let i = 0; i < value.length; i++) {
      const item = element(value[i]);
      if (item === REJECT) return REJECT;
      out[i] = item;
    }
    return out;
  };
}

function objectReader(schema: Schema): Reader {
  const def = schema._zod.def;
  const checks = checksOf(def);
  if (checks === null || checks.length > 0 || !def.shape) return delegate(schema);
  const catchall = def.catchall?._zod.def.type;
  if (catchall !== undefined && catchall !== "unknown") return delegate(schema);
  const keepOthers = catchall === "unknown";
  const fields = Object.entries(def.shape).map(([key, field]) => [key, readerOf(field)] as const);
  const known = new Set(Object.keys(def.shape));
  return (value) => {
    if (typeof value !== "object" || value === null || Array.isArray(value)) return REJECT;
    const input = value as Record<string, unknown>;
    const out: Record<string, unknown> = {};
    for (const [key, read] of fields) {
      const present = key in input;
      const item = read(input[key]);
      if (item === REJECT) return REJECT;
      if (item !== undefined || present) out[key] = item;
    }
    if (keepOthers) {
      for (const key of Object.keys(input)) if (!known.has(key)) out[key] = input[key];
    }
    return out;
  };
}

// The definition keys each kind read here may carry; any other (a string format, a coercion, a
// default) means the kind does more than is read here, and the schema library reads it.
const KNOWN_KEYS: Readonly<Record<string, readonly string[]>> = {
  string: ["type", "checks"],
  boolean: ["type", "checks"],
  number: ["type", "checks"],
  enum: ["type", "entries"],
  literal: ["type", "values"],
  nullable: ["type", "innerType"],
  optional: ["type", "innerType"],
  array: ["type", "element", "checks"],
  object: ["type", "shape", "catchall", "checks"],
};

function build(schema: Schema): Reader {
  const def = schema._zod.def;
  const known = KNOWN_KEYS[def.type];
  const extra = (key: string) => (def as unknown as Record<string, unknown>)[key] !== undefined;
  if (!known || Object.keys(def).some((key) => !known.includes(key) && extra(key))) return delegate(schema);
  switch (def.type) {
    case "string":
      return stringReader(schema);
    case "boolean":
      return (def.checks ?? []).length === 0 ? (value) => (typeof value === "boolean" ? value : REJECT) : delegate(schema);
    case "number":
      return numberReader(schema);
    case "enum": {
      const allowed = new Set(Object.values(def.entries ?? {}));
      return (value) => (allowed.has(value) ? value : REJECT);
    }
    case "literal": {
      const allowed = new Set(def.values ?? []);
      return (value) => (allowed.has(value) ? value : REJECT);
    }
    case "nullable": {
      const inner = readerOf(def.innerType!);
      return (value) => (value === null ? null : inner(value));
    }
    case "optional": {
      const inner = readerOf(def.innerType!);
      return (value) => (value === undefined ? undefined : inner(value));
    }
    case "array":
      return arrayReader(schema);
    case "object":
      return objectReader(schema);
    default:
      return delegate(schema);
  }
}

function readerOf(schema: Schema): Reader {
  let reader = readers.get(schema);
  if (!reader) {
    // Recursive schemas come back here through "lazy", which is delegated; no cycle is built.
    reader = build(schema);
    readers.set(schema, reader);
  }
  return reader;
}

/** `schema.safeParse(value)`, quicker on large answers; the same verdict and the same value. */
export function readContract<T>(
  schema: z.ZodType<T, unknown>,
  value: unknown,
): { success: true; data: T } | { success: false } {
  const quick = readerOf(schema as unknown as Schema)(value);
  if (quick !== REJECT) return { success: true, data: quick as T };
  const checked = schema.safeParse(value);
  return checked.success ? { success: true, data: checked.data } : { success: false };
}
