// Compressed variants (MP3, Ogg/Opus) of the generated WAV audio, encoded with GStreamer's command-line
// tool and kept in a cache folder shared by every fake on this machine, so each file is encoded once.
// One encoding runs at a time per fake; concurrent asks for the same file share it.
import { spawn, spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export type Compressed = 'mp3' | 'opus';

export const CONTENT_TYPES: Record<Compressed, string> = { mp3: 'audio/mpeg', opus: 'audio/ogg' };

// Encoder elements after the decoded WAV; Opus takes 48 kHz (resampled), MP3 keeps the WAV's rate.
const ENCODERS: Record<Compressed, string[]> = {
  mp3: ['lamemp3enc', 'target=bitrate', 'bitrate=128', 'cbr=true', '!', 'id3v2mux'],
  opus: ['opusenc', 'bitrate=96000', '!', 'oggmux'],
};
// Bump when the generated audio or the encoder settings change, so stale cached files are not served.
const VERSION = 1;

let available: boolean | undefined;

/** Whether the encoder tool and its elements are installed (checked once). */
export function canEncode(): boolean {
  if (available === undefined) {
    const probe = spawnSync('gst-inspect-1.0', ['--exists', 'lamemp3enc'], { stdio: 'ignore' });
    const opus = spawnSync('gst-inspect-1.0', ['--exists', 'opusenc'], { stdio: 'ignore' });
    available = probe.status === 0 && opus.status === 0;
  }
  return available;
}

export function cacheDir(): string {
  return process.env.FAKE_MEDIA_CACHE || join(tmpdir(), 'quorvane-fake-media');
}

const running = new Map<string, Promise<Buffer>>();
let queue: Promise<unknown> = Promise.resolve();

/**
 * The compressed file for a source, described by `key` (every input the WAV depends on) and made from
 * `wav()` when it is not cached yet.
 */
export function compressed(format: Compressed, key: unknown, wav: () => Buffer): Promise<Buffer> {
  const name = createHash('sha256').update(JSON.stringify({ v: VERSION, format, key })).digest('hex').slice(0, 32);
  const file = join(cacheDir(), `${name}.${format}`);
  const cached = readCached(file);
  if (cached) return Promise.resolve(cached);
  const pending = running.get(file);
  if (pending) return pending;
  const job = queue.then(() => readCached(file) ?? encode(format, wav(), file));
  queue = job.catch(() => undefined);
  const shared = job.finally(() => running.delete(file));
  running.set(file, shared);
  return shared;
}

function readCached(file: string): Buffer | undefined {
  try {
    if (statSync(file).size > 0) return readFileSync(file);
  } catch {
    // not cached yet
  }
  return undefined;
}

function encode(format: Compressed, wav: Buffer, file: string): Promise<Buffer> {
  mkdirSync(cacheDir(), { recursive: true });
  // Another fake may write the same name at the same time: each writes its own file and renames it.
  const part = `${file}.${process.pid}.${randomBytes(4).toString('hex')}.part`;
  const input = `${part}.wav`;
  writeFileSync(input, wav);
  const args = ['-q', 'filesrc', `location=${input}`, '!', 'wavparse', '!', 'audioconvert', '!', 'audioresample', '!',
    ...ENCODERS[format], '!', 'filesink', `location=${part}`];
  return new Promise<Buffer>((resolve, reject) => {
    const child = spawn('gst-launch-1.0', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (d: Buffer) => {
      errors += d.toString();
    });
    child.on('error', (e) => finish(e));
    child.on('close', (code) => finish(code === 0 ? undefined : new Error(`gst-launch-1.0 ended with ${code}: ${errors.trim()}`)));
    let done = false;
    function finish(error: Error | undefined): void {
      if (done) return;
      done = true;
      rmSync(input, { force: true });
      if (error) {
        rmSync(part, { force: true });
        reject(error);
        return;
      }
      try {
        const body = readFileSync(part);
        renameSync(part, file);
        resolve(body);
      } catch (e) {
        rmSync(part, { force: true });
        reject(e as Error);
      }
    }
  });
}
