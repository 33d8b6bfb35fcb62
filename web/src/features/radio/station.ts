// Starting and retuning stations, and the small rules of a station's tune.

import type { RadioSeedType, RadioStation, StationTune } from "../../api/contracts";
import { RADIO_FILTER_NAMES } from "../../api/contracts";
import { shortId } from "../../api/endpoints";
import { useUIStore } from "../../components/ui-store";
import { playerStore, type PlayerState } from "../player";
import { nextRadioAction, retuneRadioAction, startRadioAction } from "./actions";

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

/** Starts a station from a seed and plays it; null (and an error toast) when it cannot. */
export async function startRadio(seedType: RadioSeedType, seedId: string, tune?: StationTune): Promise<RadioStation | null> {
  const seed = seedType === "artist" ? shortId(seedId) : seedId;
  const answer = await startRadioAction(seedType, seed, tune);
  const first = answer?.tracks[0];
  if (!answer || first === undefined) {
    useUIStore.getState().showError(START_FAILED);
    return null;
  }
  const { station, tracks } = answer;
  playerStore.getState().playTrack(first, {
    contextTracks: tracks,
    context: { type: "radio", id: station.id, label: station.title },
  });
  useUIStore.getState().showToast(`Playing ${station.title}`);
  return station;
}

/** Per station, the number of the last batch asked for after a retune: an older batch arriving later is dropped. */
const batchesAsked = new Map<string, number>();

/** Saves a station's new tune; a playing station gets a fresh batch of upcoming songs. */
export async function retuneStation(station: RadioStation, tune: StationTune): Promise<RadioStation | null> {
  const updated = await retuneRadioAction(station.id, tune);
  if (updated === null) {
    useUIStore.getState().showError(RETUNE_FAILED);
    return null;
  }
  const player = playerStore.getState();
  if (isPlayingStation(player, station.id)) {
    const number = (batchesAsked.get(station.id) ?? 0) + 1;
    batchesAsked.set(station.id, number);
    const batch = await nextRadioAction(station.id, heardIds(player), RETUNE_BATCH);
    const now = playerStore.getState();
    const newest = batchesAsked.get(station.id) === number;
    if (batch && batch.tracks.length > 0 && newest && isPlayingStation(now, station.id)) {
      // The upcoming songs are replaced; the store makes the queue items.
      now.setUpcomingQueue([]);
      playerStore.getState().enqueueTracks(batch.tracks, "context");
    }
  }
  return updated;
}

/** The seed type and id that restart a listed station. */
export function restartStation(station: RadioStation): Promise<RadioStation | null> {
  return startRadio(station.seedType, station.seedId);
}
