// Generated media: WAV tones (served with byte ranges), pure test signals, and PNG pictures.
import { createHash } from 'node:crypto';
import { deflateSync } from 'node:zlib';

const WAV_HEADER = 44;

export function wavSize(durationMs: number, rate: number): number {
  return WAV_HEADER + Math.floor((durationMs * rate) / 1000) * 2;
}

/** A pure sine at a fixed level (dB relative to full scale), for level and filter measurements. */
export interface Sine {
  hz: number;
  dbfs: number;
}

/**
 * Bytes [start, end] (inclusive) of a 16-bit mono PCM WAV, computed without building the whole file:
 * the stepping tone on `hz`, or the pure `sine` when given.
 */
export function wavRange(durationMs: number, rate: number, hz: number, start: number, end: number, sine?: Sine): Buffer {
  const total = wavSize(durationMs, rate);
  const samples = (total - WAV_HEADER) / 2;
  const header = Buffer.alloc(WAV_HEADER);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(total - 8, 4);
  header.write('WAVE', 8, 'ascii');
  header.write('fmt ', 12, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(samples * 2, 40);

  const out = Buffer.alloc(end - start + 1);
  for (let pos = start; pos <= end && pos < WAV_HEADER; pos++) out[pos - start] = header[pos]!;
  const dataStart = Math.max(start, WAV_HEADER);
  if (dataStart <= end) {
    const first = Math.floor((dataStart - WAV_HEADER) / 2);
    const last = Math.floor((end - WAV_HEADER) / 2);
    for (let i = first; i <= last; i++) {
      const value = (sine ? sineAt(i, samples, rate, sine) : sampleAt(i, samples, rate, hz)) & 0xffff;
      const at = WAV_HEADER + i * 2 - start;
      if (at >= 0) out[at] = value & 0xff;
      if (at + 1 < out.length) out[at + 1] = value >> 8;
    }
  }
  return out;
}

function sampleAt(i: number, samples: number, rate: number, hz: number): number {
  const t = i / rate;
  // A tone that steps between the base note and its fifth every second, with soft edges.
  const beat = Math.floor(t) % 2 === 0 ? hz : hz * 1.5;
  const withinBeat = t - Math.floor(t);
  const envelope = Math.min(1, withinBeat * 20, (1 - withinBeat) * 20);
  const fade = Math.min(1, i / (rate * 0.05), (samples - i) / (rate * 0.05));
  return Math.round(Math.sin(2 * Math.PI * beat * t) * 0.3 * 32767 * envelope * Math.max(0, fade));
}

function sineAt(i: number, samples: number, rate: number, sine: Sine): number {
  // 20 ms edges keep the start and end from clicking; the level holds everywhere else.
  const edge = Math.min(1, i / (rate * 0.02), (samples - i) / (rate * 0.02));
  return Math.round(Math.sin((2 * Math.PI * sine.hz * i) / rate) * 10 ** (sine.dbfs / 20) * 32767 * Math.max(0, edge));
}

/** `size` bytes that decode as nothing: the same pseudo-random bytes for the same seed. */
export function noiseBytes(seed: string, size: number): Buffer {
  const out = Buffer.alloc(size);
  let block = createHash('sha256').update(seed).digest();
  for (let at = 0; at < size; at += block.length) {
    block.copy(out, at, 0, Math.min(block.length, size - at));
    block = createHash('sha256').update(block).digest();
  }
  return out;
}

/** Parses a single "bytes=a-b" range against a resource size; null = no usable range header, 'unsatisfiable' = 416. */
export function parseRange(header: string | undefined, size: number): { start: number; end: number } | null | 'unsatisfiable' {
  if (!header) return null;
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m || (m[1] === '' && m[2] === '')) return null;
  let start: number;
  let end: number;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0) return 'unsatisfiable';
    start = Math.max(0, size - suffix);
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  if (start >= size || start > end) return 'unsatisfiable';
  return { start, end };
}

// ---- PNG ----

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf: Buffer): number {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length, 0);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td), 0);
  return Buffer.concat([len, td, crc]);
}

/** A square PNG with a diagonal two-colour gradient chosen from the seed text. */
export function gradientPng(seed: string, size: number): Buffer {
  const h = createHash('sha256').update(seed).digest();
  const a = [h[0]!, h[1]!, h[2]!];
  const b = [h[3]!, h[4]!, h[5]!];
  const row = size * 3 + 1;
  const raw = Buffer.alloc(row * size);
  for (let y = 0; y < size; y++) {
    raw[y * row] = 0;
    for (let x = 0; x < size; x++) {
      const f = (x + y) / (2 * (size - 1 || 1));
      for (let c = 0; c < 3; c++) raw[y * row + 1 + x * 3 + c] = Math.round(a[c]! * (1 - f) + b[c]! * f);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
