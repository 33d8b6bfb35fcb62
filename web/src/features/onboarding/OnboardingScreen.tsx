// "/onboarding": three steps of taste (genres, languages, artists), saved to
// the service, after which the guard leads to "/home".

import { useCallback, useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { AnimatePresence, m } from "framer-motion";
import { Check, Loader2, User } from "lucide-react";
import type { OnboardingArtist } from "../../api/account-contracts";
import { saveTaste } from "../../api/endpoints";
import { resolveArtworkUrl } from "../../api/images";
import { LoadState, queryFrame, RouteFallback } from "../../components/fallbacks";
import { busyButton, useFocusAfterRemoval } from "../../components/keep-focus";
import { setPostSignInPath } from "../../lib/paths";
import { notifyAuthChanged } from "../../query/session";
import { answerOf, changeOptions, type ChangeSpec } from "../../query/change";
import { accountTasteQuery, meQuery, onboardingOptionsQuery } from "../../query/queries";
import { buildTaste, greetingName, MAX_PER_KIND, MINIMUM, sameArtist, toggleChoice } from "./choices";
import { useArtistSearch } from "./useArtistSearch";

const chip = (on: boolean) =>
  `rounded-full px-4 py-2 text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-40 ${
    on ? "bg-accent-bright text-on-accent" : "bg-highlight hover:bg-ink/20"
  }`;

function ChipChoices({ options, chosen, onToggle }: { options: string[]; chosen: string[]; onToggle: (value: string) => void }) {
  const full = chosen.length >= MAX_PER_KIND;
  return (
    <div className="flex flex-wrap gap-2">
      {options.map((option) => {
        const on = chosen.includes(option);
        return (
          <button key={option} type="button" aria-pressed={on} disabled={full && !on} onClick={() => onToggle(option)} className={chip(on)}>
            {option}
          </button>
        );
      })}
    </div>
  );
}

function ArtistPicker({
  popular,
  chosen,
  onToggle,
}: {
  popular: OnboardingArtist[];
  chosen: OnboardingArtist[];
  onToggle: (artist: OnboardingArtist) => void;
}) {
  const search = useArtistSearch();
  // An unchosen chip goes away: the focus goes to the chip now in its place, or to the search field.
  const searchField = useRef<HTMLInputElement>(null);
  const noteChipGoes = useFocusAfterRemoval(searchField, "button");
  const searching = search.query.trim().length >= 2;
  const list = searching ? search.artists : popular;
  const busy = search.status === "debouncing" || search.status === "loading";
  const finished = search.status === "ready" || search.status === "error";
  const full = chosen.length >= MAX_PER_KIND;
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-2 rounded-full bg-highlight px-4 focus-ring-within">
        <input
          ref={searchField}
          type="search"
          aria-label="Search artists"
          placeholder="Search artists"
          maxLength={120}
          value={search.query}
          onChange={(event) => search.setQuery(event.target.value)}
          onKeyDown={(event) => event.key === "Enter" && event.preventDefault()}
          className="h-11 min-w-0 flex-1 bg-transparent text-sm outline-none"
        />
        {busy && <Loader2 aria-label="Searching" className="size-4 animate-spin" />}
      </div>
      {chosen.length > 0 && (
        <ul aria-label="Chosen artists" className="flex flex-wrap gap-2">
          {chosen.map((artist) => (
            <li key={artist.id}>
              <button
                type="button"
                onClick={(event) => {
                  noteChipGoes(event);
                  onToggle(artist);
                }}
                className={`${chip(true)} flex items-center gap-1`}
              >
                {artist.name}
                <Check aria-hidden className="size-4" />
              </button>
            </li>
          ))}
        </ul>
      )}
      {search.errorMessage && (
        <p role="alert" className="text-sm text-danger">
          {search.errorMessage}
        </p>
      )}
      <h3 className="text-sm font-bold">{searching ? "Search results" : "Popular right now"}</h3>
      {list.length === 0 ? (
        <p className="text-sm text-fg-muted">
          {searching && finished
            ? `No artists matched “${search.query.trim()}”. Try another spelling.`
            : "Artists are loading. Search for anyone you like in the meantime."}
        </p>
      ) : (
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(120px,1fr))] gap-4">
          {list.map((artist) => {
            const on = chosen.some((item) => item.id === artist.id);
            return (
              <li key={artist.id}>
                <button
                  type="button"
                  aria-pressed={on}
                  disabled={full && !on}
                  onClick={() => onToggle(artist)}
                  className="flex w-full flex-col items-center gap-2 rounded-lg p-2 text-center hover:bg-ink/5 disabled:opacity-40"
                >
                  <span className="relative">
                    {artist.imageUrl ? (
                      <img src={resolveArtworkUrl(artist.imageUrl, 160)} alt="" className="size-24 rounded-full object-cover" />
                    ) : (
                      <span className="flex size-24 items-center justify-center rounded-full bg-highlight">
                        <User aria-hidden className="size-8 text-fg-muted" />
                      </span>
                    )}
                    {on && (
                      <span className="absolute inset-0 flex items-center justify-center rounded-full bg-black/50">
                        <Check aria-hidden className="size-8 text-accent-bright" />
                      </span>
                    )}
                  </span>
                  <span className="w-full truncate text-sm">{artist.name}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

/**
 * The first taste: it settles the profile answer (its onboarded date), the
 * account's taste and the recommendations of home and discover; success leads
 * on to "/home", a failure shows its message and keeps the choices.
 */
function tasteChange(onFailure: (reason: string) => void): ChangeSpec<Parameters<typeof saveTaste>[0], object> {
  return {
    action: async (taste) => answerOf(await saveTaste(taste)),
    onSuccess: () => {
      setPostSignInPath("/home");
      notifyAuthChanged();
    },
    touches: () => [meQuery().queryKey, accountTasteQuery().queryKey, ["home"], ["discover"]],
    onFailure,
  };
}

export function OnboardingScreen() {
  const options = useQuery(onboardingOptionsQuery());
  const me = useQuery(meQuery());
  const [step, setStep] = useState(0);
  const [genres, setGenres] = useState<string[]>([]);
  const [languages, setLanguages] = useState<string[]>([]);
  const [artists, setArtists] = useState<OnboardingArtist[]>([]);
  const [submitError, setSubmitError] = useState<string | null>(null);
  const client = useQueryClient();
  const save = useMutation(changeOptions(tasteChange(setSubmitError), client));
  const saving = save.isPending;
  // A step changed by Continue or Back: the button pressed may turn disabled (or become "Start
  // listening"), so the focus goes to the heading of the step that follows once it is shown.
  const focusNextHeading = useRef(false);
  const stepHeading = useCallback((node: HTMLHeadingElement | null) => {
    if (node === null || !focusNextHeading.current) return;
    focusNextHeading.current = false;
    node.focus();
  }, []);
  const goToStep = (next: number) => {
    focusNextHeading.current = true;
    setStep(next);
  };

  if (options.isPending) return <RouteFallback />;
  const frame = queryFrame(options);
  if (frame.error || options.data === undefined) return <LoadState {...frame} />;
  const data = options.data;
  const name = greetingName(me.data?.user.displayName);
  const steps = [
    {
      title: name === "" ? "What moves you?" : `What moves you, ${name}?`,
      caption: "Choose at least 3 genres. We use them to shape your first mixes.",
      count: genres.length,
      minimum: MINIMUM.genres,
    },
    {
      title: "Which languages do you listen in?",
      caption: "Choose at least 1. You can always add more later.",
      count: languages.length,
      minimum: MINIMUM.languages,
    },
    {
      title: "Pick a few artists you love",
      caption: "Search and choose at least 3 artists.",
      count: artists.length,
      minimum: MINIMUM.artists,
    },
  ] as const;
  const current = steps[step] ?? steps[0];
  const ready = current.count >= current.minimum;

  const submit = () => {
    if (saving || artists.length < MINIMUM.artists) return;
    setSubmitError(null);
    save.mutate(buildTaste(genres, languages, artists));
  };

  return (
    <main className="flex min-h-screen flex-col bg-paper text-fg" data-screen="OnboardingScreen">
      <div className="mx-auto flex w-full max-w-3xl flex-1 flex-col gap-8 px-6 py-10">
        <div aria-hidden className="grid grid-cols-3 gap-2">
          {steps.map((_, index) => (
            <span key={index} className={`h-1 rounded-full ${index <= step ? "bg-accent-bright" : "bg-ink/15"}`} />
          ))}
        </div>
        <AnimatePresence mode="wait">
          <m.section
            key={step}
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0 }}
            transition={{ duration: 0.2 }}
            className="flex flex-col gap-6"
          >
            <div className="flex flex-col gap-2">
              <p className="text-sm font-bold uppercase tracking-wide text-fg-muted">Step {step + 1} of 3</p>
              <h1 ref={stepHeading} tabIndex={-1} className="text-3xl font-black">
                {current.title}
              </h1>
              <p className="text-fg-muted">{current.caption}</p>
            </div>
            {step === 0 && <ChipChoices options={data.genres} chosen={genres} onToggle={(g) => setGenres((list) => toggleChoice(list, g))} />}
            {step === 1 && (
              <ChipChoices options={data.languages} chosen={languages} onToggle={(l) => setLanguages((list) => toggleChoice(list, l))} />
            )}
            {step === 2 && (
              <ArtistPicker
                popular={data.artists}
                chosen={artists}
                onToggle={(artist) => setArtists((list) => toggleChoice(list, artist, sameArtist))}
              />
            )}
          </m.section>
        </AnimatePresence>
        {submitError && (
          <p role="alert" className="rounded-md bg-danger/15 px-4 py-3 text-sm text-danger">
            {submitError}
          </p>
        )}
        <footer className="mt-auto flex items-center justify-between gap-4 border-t border-ink/10 pt-6">
          <button
            type="button"
            disabled={step === 0}
            onClick={() => goToStep(Math.max(0, step - 1))}
            className="rounded-full px-6 py-2 text-sm font-bold ring-1 ring-ink/30 disabled:opacity-40"
          >
            Back
          </button>
          <p aria-live="polite" className="text-sm text-fg-muted">
            {current.count} of {current.minimum} selected
          </p>
          {step < 2 ? (
            <button
              type="button"
              disabled={!ready}
              onClick={() => goToStep(Math.min(2, step + 1))}
              className="rounded-full bg-accent-bright px-6 py-2 text-sm font-bold text-on-accent disabled:opacity-40"
            >
              Continue
            </button>
          ) : (
            <button
              type="button"
              disabled={!ready}
              // While the taste is saved the button reads as busy but keeps the focus of the keyboard user.
              {...busyButton(saving, submit)}
              className="flex items-center gap-2 rounded-full bg-accent-bright px-6 py-2 text-sm font-bold text-on-accent disabled:opacity-40 aria-disabled:opacity-40"
            >
              {saving ? (
                <>
                  <Loader2 aria-hidden className="size-4 animate-spin" /> Saving
                </>
              ) : (
                "Start listening"
              )}
            </button>
          )}
        </footer>
      </div>
    </main>
  );
}
