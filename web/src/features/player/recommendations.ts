// Personalised recommendations for the player (end of the queue, smart
// shuffle): a bounded request that never fails, it answers an empty list.

import type { Track } from "../../api/contracts";
import { fetchRecommendations, type RecommendationsQuery } from "../../api/endpoints";

export type RecommendationMode = "continue" | "discover";

export interface RecommendationRequest {
  seeds: readonly string[];
  limit?: number;
  mode: RecommendationMode;
  exclude?: readonly string[];
  station?: string | null;
}

export type RecommendAction = (request: RecommendationRequest) => Promise<Track[]>;

export const MAX_SEEDS = 25;
export const MAX_EXCLUDED = 200;
export const DEFAULT_LIMIT = 20;
export const MAX_LIMIT = 50;

function clampLimit(limit: number | undefined): number {
  if (limit === undefined || !Number.isFinite(limit)) return DEFAULT_LIMIT;
  return Math.min(MAX_LIMIT, Math.max(1, Math.floor(limit)));
}

export function createRecommendationsAction(fetchImpl: typeof fetchRecommendations = fetchRecommendations): RecommendAction {
  return async (request) => {
    const query: RecommendationsQuery = {
      seeds: request.seeds.slice(0, MAX_SEEDS),
      limit: clampLimit(request.limit),
      mode: request.mode,
      exclude: (request.exclude ?? []).slice(0, MAX_EXCLUDED),
    };
    if (request.station) query.station = request.station;
    try {
      const result = await fetchImpl(query);
      return result.ok ? result.value.tracks : [];
    } catch {
      return [];
    }
  };
}

export const getPersonalizedRecommendationsAction: RecommendAction = createRecommendationsAction();
