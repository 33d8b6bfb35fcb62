// The insights reads, each behind a small wrapper that answers the value or
// throws the request's failure (as the query functions do): a failed read is
// never kept as an answer, and a screen showing the failure asks again by
// itself when the failure is one the service answering again can mend.

import type { ArchiveDay, ArchiveMonth, DnaEvolution, PlaylistDna, TimeMachine } from "../../api/account-contracts";
import { unwrapResult as valueOrThrow } from "../../api/client";
import * as api from "../../api/endpoints";
import type { CallOptions, TimeMachineGranularity } from "../../api/endpoints";

export async function loadArchiveMonth(month: string, opts: CallOptions = {}): Promise<ArchiveMonth> {
  return valueOrThrow(await api.fetchArchiveMonth(month, opts));
}

export async function loadArchiveDay(date: string, opts: CallOptions = {}): Promise<ArchiveDay> {
  return valueOrThrow(await api.fetchArchiveDay(date, opts));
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
