// "/radio": the user's stations, what plays next on the playing one, the tune
// sheet and the recommendation controls.

import { useCallback, useEffect, useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { Pause, Play, SlidersHorizontal, Trash2 } from "lucide-react";
import type { RadioStation, StationTune } from "../../api/contracts";
import { resolveArtworkUrl } from "../../api/images";
import { Modal } from "../../components/Modal";
import { useUIStore } from "../../components/ui-store";
import { changeOptions, type ChangeSpec } from "../../query/change";
import { playerStore, usePlayerStore } from "../player";
import { deleteRadioStationAction } from "./actions";
import { isStationContext } from "../../api/ids";
import { RecommendationControls } from "./RecommendationControls";
import { isPlayingStation, radioStationsQuery, restartStation, retuneChange, tuneChips } from "./station";
import { StationArtwork } from "./StationArtwork";
import { StationTuner } from "./StationTuner";

export const REMOVE_FAILED = "Couldn't remove that station.";

const STATIONS_KEY = radioStationsQuery().queryKey;

const setStations = (client: QueryClient, edit: (list: RadioStation[]) => RadioStation[]) =>
  client.setQueryData<RadioStation[]>(STATIONS_KEY, (list) => list && edit(list));

/** "Remove": the station leaves the list once the service has deleted it; a refusal keeps it and says so. */
const removeStationChange: ChangeSpec<string, object> = {
  action: async (id) => ((await deleteRadioStationAction(id)) ? { ok: true } : { ok: false, reason: REMOVE_FAILED }),
  onSuccess: (_result, id, client) => setStations(client, (list) => list.filter((s) => s.id !== id)),
  touches: () => [STATIONS_KEY],
  onFailure: () => useUIStore.getState().showError(REMOVE_FAILED),
};

/** The stations, loaded when the page opens and again (once per station) when an unlisted one plays. */
function useStations() {
  const query = useQuery(radioStationsQuery());
  const stations = query.data ?? NO_STATIONS;
  const loading = query.isPending && query.fetchStatus !== "idle";
  const reloadedFor = useRef(new Set<string>());
  const { refetch } = query;
  const reload = useCallback(() => void refetch(), [refetch]);

  const context = usePlayerStore((s) => s.context);
  useEffect(() => {
    if (loading || !isStationContext(context) || context.id === null) return;
    if (stations.some((station) => station.id === context.id)) return;
    if (reloadedFor.current.has(context.id)) return;
    reloadedFor.current.add(context.id);
    reload();
  }, [context, loading, reload, stations]);

  return { stations, loading };
}

const NO_STATIONS: RadioStation[] = [];

function TuneSheet({ station, onClose }: { station: RadioStation; onClose: () => void }) {
  // The tuning the service holds as far as the list knows; while a change is sent, that change.
  const listed = useQuery(radioStationsQuery()).data?.find((s) => s.id === station.id) ?? station;
  const retune = useMutation(changeOptions(retuneChange, useQueryClient()));
  const tune = retune.isPending ? retune.variables.tune : listed.tune;
  // Nothing is said until a change is made; a refused change is told by its toast, never as saved.
  const status = retune.isPending ? "saving" : retune.isSuccess ? "saved" : "idle";
  const playing = usePlayerStore((s) => isPlayingStation(s, station.id));
  const change = (next: StationTune) => retune.mutate({ station, tune: next });

  return (
    <Modal isOpen onClose={onClose} title={`Tune ${station.title}`} className="max-w-lg">
      <div className="flex flex-col gap-5">
        <div className="flex items-center gap-4">
          <StationArtwork station={station} className="size-16" />
          <div className="min-w-0 flex-1">
            <p className="text-xs uppercase tracking-wide text-fg-muted">Tune</p>
            <p className="truncate text-lg font-bold">{station.title}</p>
          </div>
        </div>
        <StationTuner tune={tune} onChange={change} />
        <p role="status" className="text-sm text-fg-muted">
          {status === "saving"
            ? "Saving…"
            : status === "idle"
              ? ""
              : playing
                ? "The songs after this one follow your tuning."
                : "Saved. It applies the next time this station plays."}
        </p>
      </div>
    </Modal>
  );
}

function Intro() {
  return (
    // A band of two of the dark header tints: light text on it in either theme.
    <div data-on-media="" className="flex flex-col items-start gap-3 rounded-xl bg-gradient-to-br from-[#4a3f75] to-[#1f5f57] p-8">
      <span className="rounded-full bg-black/30 px-3 py-1 text-xs font-bold uppercase tracking-wide">Personal Radio</span>
      <h2 className="text-3xl font-black">Endless music from anything you love.</h2>
      <p className="max-w-xl text-sm text-fg/80">
        Open the menu on any song, artist, album or playlist and pick “Go to radio”. Stations learn from what you skip, finish
        and like, and you can tune each one.
      </p>
    </div>
  );
}

export function RadioScreen() {
  const { stations, loading } = useStations();
  const client = useQueryClient();
  const removeStation = useMutation(changeOptions(removeStationChange, client));
  const [tuning, setTuning] = useState<RadioStation | null>(null);
  const context = usePlayerStore((s) => s.context);
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const queue = usePlayerStore((s) => s.queue);
  const queueIndex = usePlayerStore((s) => s.queueIndex);

  const playingId = context.type === "radio" ? context.id : null;
  const featured = stations.find((station) => station.id === playingId) ?? stations[0] ?? null;
  const featuredPlays = featured !== null && featured.id === playingId;

  const play = (station: RadioStation) => {
    if (station.id === playingId) {
      playerStore.getState().togglePlayback();
      return;
    }
    void restartStation(station, client);
  };

  const remove = (station: RadioStation) => {
    removeStation.mutate(station.id);
  };

  const upNext = featuredPlays ? queue.slice(queueIndex + 1, queueIndex + 9) : [];

  return (
    <section className="flex flex-col gap-8 px-8 pb-16 pt-6" data-screen="RadioScreen">
      <h1 className="text-3xl font-bold tracking-tight">Radio</h1>
      {featured === null ? (
        loading ? (
          <div data-testid="radio-placeholder" className="h-64 animate-pulse rounded-xl bg-highlight" />
        ) : (
          <Intro />
        )
      ) : (
        <div data-testid="featured-station" className="relative overflow-hidden rounded-xl p-6">
          {featured.artworkUrls[0] && (
            <img
              aria-hidden
              alt=""
              src={resolveArtworkUrl(featured.artworkUrls[0], 320)}
              className="absolute inset-0 size-full scale-110 object-cover opacity-40 blur-2xl"
            />
          )}
          <div className="relative flex items-end gap-6">
            <StationArtwork station={featured} className="size-48" />
            <div className="flex min-w-0 flex-1 flex-col gap-2">
              {/* Dark chips and buttons over the station's artwork: light text in either theme. */}
              <span data-on-media="" className="w-fit rounded-full bg-black/40 px-3 py-1 text-xs font-bold uppercase tracking-wide">
                {featuredPlays ? "Now playing" : "Last played station"}
              </span>
              <h2 className="truncate text-4xl font-black">{featured.title}</h2>
              <p className="text-sm text-fg-muted">{featured.subtitle}</p>
              {tuneChips(featured.tune).length > 0 && (
                <ul className="flex flex-wrap gap-2" aria-label="Tuning">
                  {tuneChips(featured.tune).map((label) => (
                    <li key={label} data-on-media="" className="rounded-full bg-black/40 px-3 py-1 text-xs">
                      {label}
                    </li>
                  ))}
                </ul>
              )}
              <div className="mt-2 flex items-center gap-3">
                <button
                  type="button"
                  aria-label={featuredPlays && isPlaying ? "Pause" : "Play station"}
                  onClick={() => play(featured)}
                  className="flex size-12 items-center justify-center rounded-full bg-accent-bright text-on-accent hover:scale-105"
                >
                  {featuredPlays && isPlaying ? <Pause aria-hidden className="size-5" /> : <Play aria-hidden className="size-5" />}
                </button>
                <button
                  type="button"
                  onClick={() => setTuning(featured)}
                  data-on-media=""
                  className="flex items-center gap-2 rounded-full bg-black/40 px-4 py-2 text-sm font-bold hover:bg-black/60"
                >
                  <SlidersHorizontal aria-hidden className="size-4" />
                  Tune
                </button>
              </div>
            </div>
          </div>
        </div>
      )}

      {upNext.length > 0 && (
        <section className="flex flex-col gap-3">
          <h2 className="text-xl font-bold">Up next on this station</h2>
          <ol className="flex flex-col gap-1">
            {upNext.map((item, offset) => (
              <li key={item.uid}>
                <button
                  type="button"
                  onClick={() => playerStore.getState().jumpToQueueIndex(queueIndex + 1 + offset)}
                  className="flex w-full items-center gap-3 rounded-md p-2 text-left hover:bg-ink/5"
                >
                  <span className="w-5 text-right text-sm text-fg-muted">{offset + 1}</span>
                  {item.track.artworkUrl ? (
                    <img src={resolveArtworkUrl(item.track.artworkUrl, 96)} alt="" className="size-10 rounded object-cover" />
                  ) : (
                    <span className="size-10 rounded bg-highlight" />
                  )}
                  <span className="flex min-w-0 flex-col">
                    <span className="truncate text-sm">{item.track.title}</span>
                    <span className="truncate text-xs text-fg-muted">
                      {item.track.artists.map((a) => a.name).join(", ")}
                    </span>
                  </span>
                </button>
              </li>
            ))}
          </ol>
        </section>
      )}

      {stations.length > 0 && (
        <section className="flex flex-col gap-3">
          <h2 className="text-xl font-bold">Your stations</h2>
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-4">
            {stations.map((station) => {
              const plays = station.id === playingId;
              return (
                <li key={station.id} data-testid="station" className="group flex flex-col gap-2 rounded-lg p-3 hover:bg-ink/5">
                  <div className="relative">
                    <StationArtwork station={station} className="aspect-square w-full" />
                    <button
                      type="button"
                      aria-label={plays && isPlaying ? `Pause ${station.title}` : `Play ${station.title}`}
                      onClick={() => play(station)}
                      className="absolute bottom-2 right-2 flex size-10 items-center justify-center rounded-full bg-accent-bright text-on-accent opacity-0 shadow-lg transition-opacity focus:opacity-100 group-hover:opacity-100"
                    >
                      {plays && isPlaying ? <Pause aria-hidden className="size-4" /> : <Play aria-hidden className="size-4" />}
                    </button>
                  </div>
                  <div className="flex items-start gap-1">
                    <div className="min-w-0 flex-1">
                      <p className={`truncate text-sm font-bold ${plays ? "text-accent-bright" : ""}`}>{station.title}</p>
                      <p className="truncate text-xs text-fg-muted">{station.subtitle}</p>
                    </div>
                    <button
                      type="button"
                      aria-label={`Tune ${station.title}`}
                      onClick={() => setTuning(station)}
                      className="rounded-full p-1 opacity-0 focus:opacity-100 group-hover:opacity-100"
                    >
                      <SlidersHorizontal aria-hidden className="size-4" />
                    </button>
                    <button
                      type="button"
                      aria-label={`Remove ${station.title}`}
                      onClick={() => remove(station)}
                      className="rounded-full p-1 opacity-0 focus:opacity-100 group-hover:opacity-100"
                    >
                      <Trash2 aria-hidden className="size-4" />
                    </button>
                  </div>
                </li>
              );
            })}
          </ul>
        </section>
      )}

      <section className="flex flex-col gap-2">
        <h2 className="text-xl font-bold">Recommendation controls</h2>
        <p className="text-sm text-fg-muted">
          Shape Autoplay, Smart Shuffle, suggestions and every station. Saved to your account.
        </p>
        <RecommendationControls />
      </section>

      {tuning && (
        <TuneSheet
          key={tuning.id}
          station={tuning}
          onClose={() => setTuning(null)}
        />
      )}
    </section>
  );
}
