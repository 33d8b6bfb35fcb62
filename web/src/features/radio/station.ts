// Starting and retuning stations, and the small rules of a station's tune.

import { queryOptions, type QueryClient } from "@tanstack/react-query";
import type { RadioSeedType, RadioStation, RadioStationResponse, StationTune } from "../../api/contracts";
import { RADIO_FILTER_NAMES } from "../../api/contracts";
import { shortId } from "../../api/endpoints";
import { useUIStore } from "../../components/ui-store";
import { runChange, type ChangeSpec } from "../../query/change";
import { playerStore, type PlayerState } from "../player";
import { nextRadioAction, radioStationsAction, retuneRadioAction, startRadioAction } from "./actions";

export const DEFAULT_TUNE: StationTune = { variety: "medium", selection: "blend", filters: [] };
export const RETUNE_BATCH = 20;
export const EXCLUDE_LIMIT = 300;

export const START_FAILED = "Couldn't start that radio. Try again in a moment.";
export const RETUNE_FAILED = "Couldn't save that tuning.";

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** The chips of a tune that differs from the default. */
export function tuneChips(tune: StationTune): string[] {
  const chips: string[] = [];
  if (tune.selection !== "blend") chips.push(capital(tune.selection));
  if (tune.variety !== "medium") chips.push(`${capital(tune.variety)} variety`);
  for (const filter of tune.filters) chips.push(RADIO_FILTER_NAMES[filter]);
  return chips;
}

/** Whether the player plays this station. */
export function isPlayingStation(state: Pick<PlayerState, "context">, stationId: string): boolean {
  return state.context.type === "radio" && state.context.id === stationId;
}

/** Songs a new batch must leave out: history, then the queue up to the current item; short ids, once, at most 300. */
export function heardIds(state: Pick<PlayerState, "history" | "queue" | "queueIndex">): string[] {
  const ids: string[] = [];
  const candidates = [...state.history, ...state.queue.slice(0, state.queueIndex + 1).map((item) => item.track.id)];
  for (const candidate of candidates) {
    const id = shortId(candidate);
    if (id !== "" && !ids.includes(id)) ids.push(id);
    if (ids.length === EXCLUDE_LIMIT) break;
  }
  return ids;
}

/** The user's stations, newest played first. */
export const radioStationsQuery = () =>
  queryOptions({ queryKey: ["radio", "stations"] as const, queryFn: radioStationsAction });

const STATIONS_KEY = radioStationsQuery().queryKey;

/** Puts a station the service answered in place of its entry in the list. */
function showStation(client: QueryClient, station: RadioStation) {
  client.setQueryData<RadioStation[]>(STATIONS_KEY, (list) => list?.map((s) => (s.id === station.id ? station : s)));
}

type StartVars = { seedType: RadioSeedType; seedId: string; tune?: StationTune };

/**
 * Starting a station plays its first batch: a new station joins the list, a
 * listed one comes first, so the change settles the list.
 */
export const startRadioChange: ChangeSpec<StartVars, RadioStationResponse> = {
  action: async ({ seedType, seedId, tune }) => {
    const answer = await startRadioAction(seedType, seedType === "artist" ? shortId(seedId) : seedId, tune);
    return answer && answer.tracks.length > 0 ? { ok: true, ...answer } : { ok: false, reason: START_FAILED };
  },
  onSuccess: ({ station, tracks }) => {
    playerStore.getState().playTrack(tracks[0]!, {
      contextTracks: tracks,
      context: { type: "radio", id: station.id, label: station.title },
    });
    useUIStore.getState().showToast(`Playing ${station.title}`);
  },
  touches: () => [STATIONS_KEY],
  onFailure: () => useUIStore.getState().showError(START_FAILED),
};

/** Starts a station from a seed and plays it; null (and an error toast) when it cannot. */
export async function startRadio(
  seedType: RadioSeedType,
  seedId: string,
  tune?: StationTune,
  client?: QueryClient,
): Promise<RadioStation | null> {
  const answer = await runChange(startRadioChange, tune === undefined ? { seedType, seedId } : { seedType, seedId, tune }, client);
  return answer.ok ? answer.station : null;
}

/** Per station, the number of the last batch asked for after a retune: an older batch arriving later is dropped. */
const batchesAsked = new Map<string, number>();

/** A playing station's upcoming songs follow its new tune: a fresh batch replaces them. */
async function followTune(stationId: string): Promise<void> {
  const player = playerStore.getState();
  if (!isPlayingStation(player, stationId)) return;
  const number = (batchesAsked.get(stationId) ?? 0) + 1;
  batchesAsked.set(stationId, number);
  const batch = await nextRadioAction(stationId, heardIds(player), RETUNE_BATCH);
  const now = playerStore.getState();
  const newest = batchesAsked.get(stationId) === number;
  if (batch && batch.tracks.length > 0 && newest && isPlayingStation(now, stationId)) {
    // The upcoming songs are replaced; the store makes the queue items.
    now.setUpcomingQueue([]);
    playerStore.getState().enqueueTracks(batch.tracks, "context");
  }
}

/** Per station, the last tune sent: the next is sent once it is answered, so the service keeps the newest. */
const tunesSent = new Map<string, Promise<RadioStation | null>>();

/** Sends a station's tune after the one sent before it has been answered. */
function sendTune(stationId: string, tune: StationTune): Promise<RadioStation | null> {
  const send = () => retuneRadioAction(stationId, tune);
  const sent = (tunesSent.get(stationId) ?? Promise.resolve(null)).then(send, send);
  tunesSent.set(stationId, sent);
  void sent.finally(() => tunesSent.get(stationId) === sent && tunesSent.delete(stationId));
  return sent;
}

/**
 * Saving a station's new tune (and, for the playing station, its next songs).
 * Tunes of one station reach the service one after another, so a tune chosen
 * later is never overwritten there by an earlier one. The answered station shows in the list when no later retune started; the
 * list is settled either way.
 */
export const retuneChange: ChangeSpec<{ station: RadioStation; tune: StationTune }, { station: RadioStation }> = {
  action: async ({ station, tune }) => {
    const updated = await sendTune(station.id, tune);
    if (updated === null) return { ok: false, reason: RETUNE_FAILED };
    await followTune(station.id);
    return { ok: true, station: updated };
  },
  onSuccess: ({ station }, _vars, client, { newest }) => newest && showStation(client, station),
  touches: () => [STATIONS_KEY],
  onFailure: () => useUIStore.getState().showError(RETUNE_FAILED),
};

/** Saves a station's new tune; a playing station gets a fresh batch of upcoming songs. */
export async function retuneStation(station: RadioStation, tune: StationTune, client?: QueryClient): Promise<RadioStation | null> {
  const answer = await runChange(retuneChange, { station, tune }, client);
  return answer.ok ? answer.station : null;
}

/** The seed type and id that restart a listed station. */
export function restartStation(station: RadioStation, client?: QueryClient): Promise<RadioStation | null> {
  return startRadio(station.seedType, station.seedId, undefined, client);
}
