// Discovery actions: radio stations and the account's recommendation
// preferences, as small results over the endpoint functions.

import type { RecommendationPrefs } from "../../api/account-contracts";
import { unwrapResult } from "../../api/client";
import type { RadioSeedType, RadioStation, RadioStationResponse, StationTune } from "../../api/contracts";
import { toTracks } from "../../api/contracts";
import * as api from "../../api/endpoints";

export type PrefsChanges = Partial<Omit<RecommendationPrefs, "updatedAt">>;

function withTracks(answer: RadioStationResponse): RadioStationResponse {
  return { station: answer.station, tracks: toTracks(answer.tracks) };
}

export async function startRadioAction(
  seedType: RadioSeedType,
  seedId: string,
  tune?: StationTune,
): Promise<RadioStationResponse | null> {
  const body = tune === undefined ? { seedType, seedId } : { seedType, seedId, tune };
  const result = await api.startRadioStation(body);
  return result.ok ? withTracks(result.value) : null;
}

export async function nextRadioAction(
  stationId: string,
  exclude: readonly string[],
  limit: number,
): Promise<RadioStationResponse | null> {
  const result = await api.fetchRadioNext(stationId, limit, exclude);
  return result.ok ? withTracks(result.value) : null;
}

export async function retuneRadioAction(stationId: string, tune: StationTune): Promise<RadioStation | null> {
  const result = await api.retuneRadioStation(stationId, tune);
  return result.ok ? result.value.station : null;
}

export async function radioStationsAction(): Promise<RadioStation[]> {
  return unwrapResult(await api.fetchRadioStations()).stations;
}

export async function deleteRadioStationAction(id: string): Promise<boolean> {
  const result = await api.deleteRadioStation(id);
  return result.ok && result.value.deleted;
}

export async function recommendationPrefsAction(): Promise<RecommendationPrefs> {
  return unwrapResult(await api.fetchRecommendationPrefs());
}
