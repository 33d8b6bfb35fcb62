// The insights answers that stay out of the query cache, each behind a small
// wrapper: each throws an error "request_failed" on any failure, so that a
// failed read is never kept as an answer.

import type { ArchiveDay, ArchiveMonth, DnaEvolution, TimeMachine } from "../../api/account-contracts";
import * as api from "../../api/endpoints";
import type { CallOptions, TimeMachineGranularity } from "../../api/endpoints";

export const REQUEST_FAILED = "request_failed";

function valueOrThrow<T>(result: { ok: true; value: T } | { ok: false }): T {
  if (!result.ok) throw new Error(REQUEST_FAILED);
  return result.value;
}

export async function loadArchiveMonth(month: string, opts: CallOptions = {}): Promise<ArchiveMonth> {
  return valueOrThrow(await api.fetchArchiveMonth(month, opts));
}

export async function loadArchiveDay(date: string, opts: CallOptions = {}): Promise<ArchiveDay> {
  return valueOrThrow(await api.fetchArchiveDay(date, opts));
}

export async function loadDnaEvolution(opts: CallOptions = {}): Promise<DnaEvolution> {
  return valueOrThrow(await api.fetchDnaEvolution(opts));
}

export async function loadTimeMachine(
  granularity: TimeMachineGranularity,
  date: string | null,
  today: string,
  opts: CallOptions = {},
): Promise<TimeMachine> {
  return valueOrThrow(await api.fetchTimeMachine(granularity, date, today, opts));
}
