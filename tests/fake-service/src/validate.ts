// Request-body checks against the service's limits. Every failure is a 400 "invalid_input" naming the field.
import { invalid } from './errors.ts';

type Obj = Record<string, unknown>;

export const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Length in Unicode scalar values. */
export const charCount = (s: string): number => [...s].length;

interface StrOpts {
  min?: number;
  max?: number;
  trim?: boolean;
  pattern?: RegExp;
  message?: string;
}

function checkStr(value: unknown, key: string, o: StrOpts): string {
  if (typeof value !== 'string') throw invalid(o.message ?? `"${key}" must be text.`, key);
  const s = o.trim ? value.trim() : value;
  const n = charCount(s);
  if (o.min !== undefined && n < o.min) throw invalid(o.message ?? (o.min === 1 ? `"${key}" is required.` : `"${key}" must be at least ${o.min} characters.`), key);
  if (o.max !== undefined && n > o.max) throw invalid(o.message ?? `"${key}" must be at most ${o.max} characters.`, key);
  if (o.pattern && !o.pattern.test(s)) throw invalid(o.message ?? `"${key}" has the wrong format.`, key);
  return s;
}

export function str(body: Obj, key: string, o: StrOpts = {}): string {
  return checkStr(body[key], key, o);
}

export function optStr(body: Obj, key: string, o: StrOpts = {}): string | undefined {
  return body[key] === undefined ? undefined : checkStr(body[key], key, o);
}

/** Text or null; absent counts as null unless `required`. */
export function strOrNull(body: Obj, key: string, o: StrOpts & { required?: boolean } = {}): string | null {
  const v = body[key];
  if (v === null || (v === undefined && !o.required)) return null;
  return checkStr(v, key, o);
}

export function bool(body: Obj, key: string): boolean {
  if (typeof body[key] !== 'boolean') throw invalid(`"${key}" must be true or false.`, key);
  return body[key] as boolean;
}

export function optBool(body: Obj, key: string): boolean | undefined {
  return body[key] === undefined ? undefined : bool(body, key);
}

export function int(body: Obj, key: string, min: number, max: number): number {
  const v = body[key];
  if (typeof v !== 'number' || !Number.isInteger(v) || v < min || v > max) throw invalid(`"${key}" must be a whole number from ${min} to ${max}.`, key);
  return v;
}

export function optInt(body: Obj, key: string, min: number, max: number): number | undefined {
  return body[key] === undefined ? undefined : int(body, key, min, max);
}

export function oneOf<T extends string>(body: Obj, key: string, values: readonly T[]): T {
  const v = body[key];
  if (typeof v !== 'string' || !values.includes(v as T)) throw invalid(`"${key}" must be one of ${values.join(', ')}.`, key);
  return v as T;
}

export function optOneOf<T extends string>(body: Obj, key: string, values: readonly T[]): T | undefined {
  return body[key] === undefined ? undefined : oneOf(body, key, values);
}

export function uuid(body: Obj, key: string): string {
  const v = body[key];
  if (typeof v !== 'string' || !UUID_RE.test(v)) throw invalid(`"${key}" must be a valid id.`, key);
  return v.toLowerCase();
}

export function email(body: Obj, key: string): string {
  const s = checkStr(body[key], key, { trim: true, min: 1, max: 254, message: 'Enter a valid email address.' });
  if (!EMAIL_RE.test(s)) throw invalid('Enter a valid email address.', key);
  return s.toLowerCase();
}

/** The password rule of the service (registration, reset). */
export function newPassword(body: Obj, key: string): string {
  const v = body[key];
  if (typeof v !== 'string') throw invalid('Enter a password.', key);
  const n = charCount(v);
  if (n < 12) throw invalid('Use at least 12 characters.', key);
  if (n > 1024) throw invalid('"password" must be at most 1024 characters.', key);
  if (!/[a-z]/.test(v) || !/[A-Z]/.test(v) || !/[0-9]/.test(v)) throw invalid('Include an uppercase letter, a lowercase letter, and a number.', key);
  return v;
}

export function array(body: Obj, key: string, maxItems: number): unknown[] {
  const v = body[key];
  if (!Array.isArray(v)) throw invalid(`"${key}" must be a list.`, key);
  if (v.length > maxItems) throw invalid(`"${key}" may hold at most ${maxItems} items.`, key);
  return v;
}

export function strArray(body: Obj, key: string, maxItems: number, o: StrOpts = {}): string[] {
  return array(body, key, maxItems).map((item, i) => checkStr(item, `${key}[${i}]`, o));
}

export function object(value: unknown, key: string): Obj {
  if (!value || typeof value !== 'object' || Array.isArray(value)) throw invalid(`"${key}" must be an object.`, key);
  return value as Obj;
}

/** Rejects a body none of whose listed keys is present. */
export function atLeastOne(body: Obj, keys: string[], message = `Send at least one of ${keys.join(', ')}.`): void {
  if (!keys.some((k) => body[k] !== undefined)) throw invalid(message);
}

/** The numeric query parameter, or `fallback` when absent; a bad value is a 400. */
export function queryInt(q: URLSearchParams, key: string, fallback: number, min: number, max: number): number {
  const raw = q.get(key);
  if (raw === null || raw === '') return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < min || n > max) throw invalid(`"${key}" must be a whole number from ${min} to ${max}.`, key);
  return n;
}
