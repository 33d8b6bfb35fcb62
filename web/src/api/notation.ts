// The notation in which the service's answers are declared. Every contract of
// the client is written with these helpers so that each rule (null versus
// absent, bounds, identifiers, lengths) is defined once.
//
//   X or null              -> nullable(X)          key present, value may be null
//   optional               -> optional(X)          key may be absent, never null
//   optional, may be null  -> optionalNullable(X)  absent, null or X
//
// Lengths count Unicode scalar values, not UTF-16 code units or bytes.

import { z } from "../lib/schema";
import { UUID_PATTERN } from "./ids";

export { z };

/** Number of Unicode scalar values in a text. */
export function scalarLength(value: string): number {
  let count = 0;
  for (const _ of value) count += 1;
  return count;
}

export const text = () => z.string();

/** Text of at least one character. */
export const nonEmptyText = () => chars(1);

/** Text whose length (in scalar values) lies within the bounds. */
export function chars(min: number, max: number = Number.POSITIVE_INFINITY) {
  return z.string().refine(
    (value) => {
      const length = scalarLength(value);
      return length >= min && length <= max;
    },
    { message: max === Number.POSITIVE_INFINITY ? `at least ${min} characters` : `${min} to ${max} characters` },
  );
}

/** Trimmed text (the value is stored trimmed) whose trimmed length lies within the bounds. */
export function trimmedChars(min: number, max: number) {
  return z
    .string()
    .transform((value) => value.trim())
    .pipe(chars(min, max));
}

/** Trimmed, lower-cased text whose resulting length lies within the bounds. */
export function lowerTrimmedChars(min: number, max: number) {
  return z
    .string()
    .transform((value) => value.trim().toLowerCase())
    .pipe(chars(min, max));
}

export const integer = () => z.number().int();
/** Integer 0 or greater. */
export const count = () => z.number().int().min(0);
/** Integer 1 or greater. */
export const positiveInt = () => z.number().int().min(1);
export const number = () => z.number();
export const boolean = () => z.boolean();
/** Integer within the bounds. */
export const intRange = (min: number, max: number) => z.number().int().min(min).max(max);
/** Number within the bounds. */
export const numberRange = (min: number, max: number) => z.number().min(min).max(max);
/** Number from 0 to 1. */
export const unit = () => numberRange(0, 1);
/** A literal true (acknowledgements). */
export const literalTrue = () => z.literal(true);
/** Any JSON value (null included; never absent). */
export const json = () => z.json();

export function oneOf<const T extends readonly [string, ...string[]]>(values: T) {
  return z.enum(values);
}

/** Text that parses as an absolute URL. */
export const url = () =>
  z.string().refine(
    (value) => {
      try {
        new URL(value);
        return true;
      } catch {
        return false;
      }
    },
    { message: "absolute URL" },
  );


/** Text in the 8-4-4-4-12 hexadecimal form, of any version or variant. */
export const uuid = () => z.string().regex(UUID_PATTERN, { message: "UUID" });

/** ISO 8601 date-time text. */
export const isoDateTime = () => z.iso.datetime({ offset: true, local: true });

/** Key present; value X or null. */
export function nullable<T extends z.ZodType>(schema: T) {
  return schema.nullable();
}

/** Key may be absent; when present it is X (never null). */
export function optional<T extends z.ZodType>(schema: T) {
  return schema.optional();
}

/** Key absent, null or X. */
export function optionalNullable<T extends z.ZodType>(schema: T) {
  return schema.nullish();
}

/** [X], optionally with a maximum number of elements. */
export function list<T extends z.ZodType>(schema: T, max?: number) {
  const array = z.array(schema);
  return max === undefined ? array : array.max(max);
}

/** A map from text keys to values of one kind. */
export function map<T extends z.ZodType>(schema: T) {
  return z.record(z.string(), schema);
}

/** A record: keys that it does not list are dropped from the parsed value. */
export function record<T extends z.ZodRawShape>(shape: T) {
  return z.object(shape);
}

/** A record that keeps the keys it does not list as they were sent. */
export function openRecord<T extends z.ZodRawShape>(shape: T) {
  return z.looseObject(shape);
}
