// The insights reads, each behind a small wrapper that answers the value or
// throws the request's failure (as the query functions do): a failed read is
// never kept as an answer, and a screen showing the failure asks again by
// itself when the failure is one the service answering again can mend.

import type { ArchiveDay, ArchiveMonth, DnaEvolution, PlaylistDna, TimeMachine } from "../../api/account-contracts";
import { unwrapResult as valueOrThrow } from "../../api/client";
import * as api from "../../api/endpoints";
import type { CallOptions, TimeMachineGranularity } from "../../api/endpoints";
import { playsOfLocalDay, utcDatesOfLocalDay } from "./local-days";
import { localDayAnswer } from "./timeMachine/model";

export async function loadArchiveMonth(month: string, opts: CallOptions = {}): Promise<ArchiveMonth> {
  return valueOrThrow(await api.fetchArchiveMonth(month, opts));
}

/**
 * The plays of the user's own day `date`: the service's days are UTC days, so this asks for those the
 * local day overlaps and keeps the plays whose local date it is. A text that is no real day is asked as given.
 */
export async function loadArchiveDay(date: string, opts: CallOptions = {}): Promise<ArchiveDay> {
  const utcDates = utcDatesOfLocalDay(date);
  if (utcDates === null) return valueOrThrow(await api.fetchArchiveDay(date, opts));
  const days = await Promise.all(utcDates.map(async (utcDate) => valueOrThrow(await api.fetchArchiveDay(utcDate, opts))));
  return { date, tracks: playsOfLocalDay(date, days.map((day) => day.tracks)) };
}

export async function loadDnaEvolution(opts: CallOptions = {}): Promise<DnaEvolution> {
  return valueOrThrow(await api.fetchDnaEvolution(opts));
}

export async function loadPlaylistDna(id: string, opts: CallOptions = {}): Promise<PlaylistDna> {
  return valueOrThrow(await api.fetchPlaylistDna(id, opts));
}

export async function loadTimeMachine(
  granularity: TimeMachineGranularity,
  date: string | null,
  today: string,
  opts: CallOptions = {},
): Promise<TimeMachine> {
  return valueOrThrow(await api.fetchTimeMachine(granularity, date, today, opts));
}

/**
 * The Time Machine's day `date` as the user's own day: the service's answers for the UTC days it
 * overlaps, made into one local day. A text that is no real day is asked as given.
 */
export async function loadTimeMachineDay(date: string, today: string, opts: CallOptions = {}): Promise<TimeMachine> {
  const utcDates = utcDatesOfLocalDay(date);
  if (utcDates === null) return loadTimeMachine("day", date, today, opts);
  // West of UTC the local today reaches into tomorrow's UTC date: that date is sent as its own today, so
  // that a service bounding the days by today still answers it.
  const answers = await Promise.all(utcDates.map((utcDate) => loadTimeMachine("day", utcDate, utcDate > today ? utcDate : today, opts)));
  return localDayAnswer(date, today, answers);
}
