// Playback test tracks by the "Test Signals" artist, outside the catalogue: reachable by id (song
// lookup, track page, stream) but never listed, searched, recommended or part of any library, so the
// generated data set stays as it was.
//   qtsine60hz8db, qtsine8khz8db, qtsine1khz8db, qtsine1khz30   pure sines (30 s) at -8 or -30 dBFS
//   qtshortmp3, qtshortopus                                     8 s tones whose best source is MP3 / Ogg Opus
//   qtlongmp3a..c, qtlongopusa..c                               2.5-5 minute tones, MP3 / Ogg Opus
//   qtnoisebytes                                                a stream of bytes that are no audio
//   qtnolength01                                                a WAV sent without Content-Length or ranges
import type { Track, TrackMedia } from './types.ts';

export const SIGNAL_ARTIST_ID = 'quorvane:artist:qatestsignals';

interface Signal {
  shortId: string;
  title: string;
  seconds: number;
  toneHz: number;
  media: TrackMedia;
}

const SIGNALS: Signal[] = [
  { shortId: 'qtsine60hz8db', title: 'Sine 60 Hz at -8 dBFS', seconds: 30, toneHz: 60, media: { kind: 'sine', hz: 60, dbfs: -8 } },
  { shortId: 'qtsine8khz8db', title: 'Sine 8 kHz at -8 dBFS', seconds: 30, toneHz: 8000, media: { kind: 'sine', hz: 8000, dbfs: -8 } },
  { shortId: 'qtsine1khz8db', title: 'Sine 1 kHz at -8 dBFS', seconds: 30, toneHz: 1000, media: { kind: 'sine', hz: 1000, dbfs: -8 } },
  { shortId: 'qtsine1khz30', title: 'Sine 1 kHz at -30 dBFS', seconds: 30, toneHz: 1000, media: { kind: 'sine', hz: 1000, dbfs: -30 } },
  { shortId: 'qtshortmp3', title: 'Short MP3 Tone', seconds: 8, toneHz: 440, media: { kind: 'compressed', format: 'mp3' } },
  { shortId: 'qtshortopus', title: 'Short Opus Tone', seconds: 8, toneHz: 523.25, media: { kind: 'compressed', format: 'opus' } },
  { shortId: 'qtlongmp3a', title: 'Long MP3 Tone A', seconds: 150, toneHz: 261.63, media: { kind: 'compressed', format: 'mp3' } },
  { shortId: 'qtlongmp3b', title: 'Long MP3 Tone B', seconds: 210, toneHz: 293.66, media: { kind: 'compressed', format: 'mp3' } },
  { shortId: 'qtlongmp3c', title: 'Long MP3 Tone C', seconds: 270, toneHz: 329.63, media: { kind: 'compressed', format: 'mp3' } },
  { shortId: 'qtlongopusa', title: 'Long Opus Tone A', seconds: 180, toneHz: 349.23, media: { kind: 'compressed', format: 'opus' } },
  { shortId: 'qtlongopusb', title: 'Long Opus Tone B', seconds: 240, toneHz: 392, media: { kind: 'compressed', format: 'opus' } },
  { shortId: 'qtlongopusc', title: 'Long Opus Tone C', seconds: 300, toneHz: 440, media: { kind: 'compressed', format: 'opus' } },
  { shortId: 'qtnoisebytes', title: 'Random Bytes', seconds: 10, toneHz: 440, media: { kind: 'noise' } },
  { shortId: 'qtnolength01', title: 'Stream Without Length', seconds: 12, toneHz: 440, media: { kind: 'unsized' } },
];

/** Fresh records of the playback test tracks (the world keeps its own copies). */
export function signalTracks(): Track[] {
  return SIGNALS.map((s) => ({
    id: `quorvane:track:${s.shortId}`,
    shortId: s.shortId,
    provider: 'quorvane',
    title: s.title,
    artistIds: [SIGNAL_ARTIST_ID],
    albumId: null,
    durationMs: s.seconds * 1000,
    isExplicit: false,
    isrc: null,
    genre: 'ambient',
    language: 'english',
    mood: 'calm',
    energy: 0.1,
    valence: 0.5,
    popularity: 0,
    listeners: 0,
    releaseYear: 2024,
    toneHz: s.toneHz,
    playable: true,
    lyrics: null,
    media: { ...s.media },
  }));
}
