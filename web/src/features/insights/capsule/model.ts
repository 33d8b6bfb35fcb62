// What the Sound Capsule screens work out: the month strip, the daily chart,
// the comparison with the average listener and the ranked rows' records.

import type { CapsuleArtist, CapsuleMonths, CapsulePayload, CapsuleResponse, CapsuleTrack } from "../../../api/account-contracts";
import type { Track } from "../../../api/contracts";
import { artistIdFromName, entityPath, ownTrackId, pathSegment } from "../../../api/ids";
import type { PlaybackContext } from "../../player";
import { monthLabel } from "../months";
import { numberText } from "../../../lib/intl";

export const POLL_INTERVAL_MS = 3_000;
export const CAPSULE_LABEL = "Your Sound Capsule";

/** The payload when the month is ready, else null ("being prepared"). */
export function readyPayload(capsule: CapsuleResponse | undefined): CapsulePayload | null {
  return capsule?.status === "ready" ? capsule.payload : null;
}

export const capsuleHref = (key: string) => `/capsule?period=${encodeURIComponent(key)}`;
export const capsulePageHref = (key: string, page: "time-listened" | "artists" | "tracks") =>
  `/capsule/${pathSegment(key)}/${page}`;

/** Minutes in the month strip: "12k min" from 10,000 on, else grouped. */
export function stripMinutes(minutes: number, locale?: string): string {
  return minutes >= 10_000 ? `${Math.round(minutes / 1000)}k min` : `${numberText(minutes, locale)} min`;
}

export interface StripItem {
  key: string;
  /** The short month name, with the year on the first item and where the year changes. */
  label: string;
  minutes: string;
}

export function stripItems(months: CapsuleMonths["months"], locale?: string): StripItem[] {
  return months.map((month, index) => {
    const { month: name, year } = monthLabel(month.periodKey, "short");
    const previous = index > 0 ? monthLabel(months[index - 1]!.periodKey, "short").year : null;
    const showYear = index === 0 || previous !== year;
    return {
      key: month.periodKey,
      label: showYear && year !== null ? `${name} ${year}` : name,
      minutes: stripMinutes(month.minutes, locale),
    };
  });
}

export interface DailyChart {
  top: number;
  bars: { day: number; minutes: number; height: number; highlighted: boolean; tip: string }[];
  averageAt: number;
  scale: [number, number];
  dayLabels: string[];
}

export function dailyChart(payload: Pick<CapsulePayload, "dailyData" | "dailyAverage">): DailyChart {
  const values = payload.dailyData.map((d) => d.minutes);
  const largest = values.length > 0 ? Math.max(...values) : 0;
  const top = Math.max(largest, 2 * payload.dailyAverage, 10);
  const peak = largest > 0 ? values.indexOf(largest) : -1;
  return {
    top,
    bars: payload.dailyData.map((d, index) => ({
      day: d.day,
      minutes: d.minutes,
      height: d.minutes / top,
      highlighted: index === peak,
      tip: `Day ${d.day}: ${d.minutes}m`,
    })),
    averageAt: payload.dailyAverage / top,
    scale: [Math.ceil(top), Math.ceil(top / 2)],
    dayLabels: ["1", "8", "15", "22", String(payload.dailyData.length)],
  };
}

const hoursAndMinutes = (minutes: number) => `${Math.floor(minutes / 60)}h ${minutes % 60}min`;

export interface Comparison {
  text: string;
  yours: string;
  average: string;
  more: boolean;
  /** Radii of the solid (yours) and striped (average) circles. */
  solidRadius: number;
  stripedRadius: number;
}

export function comparison(payload: Pick<CapsulePayload, "minutes" | "baselineMinutes" | "percentMore" | "percentLess">): Comparison {
  const baseline = payload.baselineMinutes === 0 ? 600 : payload.baselineMinutes;
  const more = payload.percentMore > 0;
  return {
    text: `You listen to ${more ? payload.percentMore : payload.percentLess}% ${more ? "more" : "less"} music than the average Quorvane listener.`,
    yours: hoursAndMinutes(payload.minutes),
    average: hoursAndMinutes(baseline),
    more,
    solidRadius: more ? 80 : 50,
    stripedRadius: more ? 50 : 80,
  };
}

/** A ranked song as a playable track. */
export function capsuleTrackToTrack(entry: CapsuleTrack): Track {
  const names = entry.artistNames;
  return {
    id: ownTrackId(entry.providerTrackId),
    title: entry.title,
    artists:
      names === undefined || names === null
        ? [{ id: "unknown", name: "Unknown Artist" }]
        : names.map((name) => ({ id: artistIdFromName(name), name })),
    albumId: null,
    albumTitle: null,
    artworkUrl: entry.artworkUrl,
    durationMs: 0,
    isExplicit: false,
  };
}

export function rankedTrackContext(entry: CapsuleTrack): PlaybackContext {
  return { id: `capsule:ranked:${entry.providerTrackId}`, type: "playlist", label: CAPSULE_LABEL };
}

/** The artist page of a ranked artist: by id, else by name. */
export function rankedArtistHref(artist: CapsuleArtist): string {
  return artist.providerArtistId === null ? `/artist/${pathSegment(artist.name)}` : entityPath("artist", artist.providerArtistId);
}

/** The artist id a ranked artist's menu acts on. */
export function rankedArtistId(artist: CapsuleArtist): string {
  return artist.providerArtistId ?? artist.name;
}

export function artistMinutesText(msPlayed: number, locale?: string): string {
  return msPlayed > 0 ? `${numberText(Math.round(msPlayed / 60_000), locale)} minutes listened` : "Artist";
}

export function firstLetter(name: string): string {
  return Array.from(name)[0]?.toUpperCase() ?? "?";
}
