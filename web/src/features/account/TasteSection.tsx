import { useState } from "react";
import { X } from "lucide-react";
import type { AccountTaste, OnboardingArtist } from "../../api/account-contracts";
import { resolveArtworkUrl } from "../../api/images";
import { FormMessage } from "../../components/FormMessage";
import { AnchoredList } from "../../components/Popover";
import { useComboboxList } from "../../components/combobox";
import { useArtistSearch } from "../onboarding";
import { updateTasteAction } from "./actions";
import { Card, fieldClass, primaryButtonClass, SectionFrame, Spinner, useTransientMessage } from "./ui";

/** Offered when the service lists no genres. */
export const DEFAULT_GENRES = [
  "Pop", "Hip-Hop", "R&B", "Rock", "Electronic", "Indie", "Classical", "Jazz", "K-Pop", "Bollywood",
  "Punjabi", "Lo-Fi", "Ambient", "Metal", "Country", "Folk", "Latin", "Reggaeton", "Afrobeat", "Dancehall",
  "House", "Techno", "Alternative", "Soul", "Blues", "Reggae", "Punk", "Disco", "Funk", "Acoustic",
] as const;

export const TASTE_MESSAGES = {
  saved: "Saved successfully!",
  failed: "Failed to update tastes.",
  unexpected: "An unexpected error occurred.",
} as const;

export interface GenreChoices {
  offered: string[];
  selected: string[];
}

/**
 * The genre chips and which start selected. A stored genre matches a chip in
 * any letter case; one that matches none is still offered, so saving keeps it.
 */
export function genreChoices(optionGenres: readonly string[], tasteGenres: readonly string[]): GenreChoices {
  const offered: string[] = optionGenres.length > 0 ? [...optionGenres] : [...DEFAULT_GENRES];
  const selected: string[] = [];
  for (const genre of tasteGenres) {
    const match = offered.find((name) => name.toLowerCase() === genre.toLowerCase());
    if (match === undefined) offered.push(genre);
    const chosen = match ?? genre;
    if (!selected.includes(chosen)) selected.push(chosen);
  }
  return { offered, selected };
}

export function TasteSection({ taste, optionGenres }: { taste: AccountTaste; optionGenres: readonly string[] }) {
  const [{ offered, selected: initial }] = useState(() => genreChoices(optionGenres, taste.genres));
  const [selected, setSelected] = useState<string[]>(initial);
  const [artists, setArtists] = useState<string[]>(() => [...new Set(taste.artists)]);
  const search = useArtistSearch();
  const [listOpen, setListOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, showSaved] = useTransientMessage();

  const toggleGenre = (genre: string) =>
    setSelected((list) => (list.includes(genre) ? list.filter((g) => g !== genre) : [...list, genre]));

  const choose = (artist: OnboardingArtist) => {
    setArtists((list) => (list.includes(artist.name) ? list : [...list, artist.name]));
    search.setQuery("");
    setListOpen(false);
  };

  const save = async () => {
    setSaving(true);
    setError(null);
    showSaved(null);
    try {
      const outcome = await updateTasteAction({ genres: selected, artists: artists.map((name) => ({ name })) });
      if ("success" in outcome) showSaved(TASTE_MESSAGES.saved);
      else setError(TASTE_MESSAGES.failed);
    } catch {
      setError(TASTE_MESSAGES.unexpected);
    } finally {
      setSaving(false);
    }
  };

  const listShown = listOpen && search.query.trim().length >= 2;
  const searching = search.status === "debouncing" || search.status === "loading";
  const found = searching ? [] : search.artists;
  const list = useComboboxList({
    options: found,
    open: listShown,
    onOpenChange: setListOpen,
    onChoose: choose,
    kind: "field",
  });

  return (
    <SectionFrame title="Music Preferences" intro="Tell us what you love listening to. This helps personalize your Discover feed!">
      <Card>
        <h3 className="mb-3 font-bold">Favorite Genres</h3>
        <div className="flex flex-wrap gap-2">
          {offered.map((genre) => {
            const on = selected.includes(genre);
            return (
              <button
                key={genre}
                type="button"
                aria-pressed={on}
                onClick={() => toggleGenre(genre)}
                className={`rounded-full px-4 py-1.5 text-sm font-semibold transition-colors ${
                  on
                    ? "bg-accent-bright text-on-accent"
                    : "bg-highlight text-fg hover:bg-border-subtle"
                }`}
              >
                {genre}
              </button>
            );
          })}
        </div>
      </Card>

      <Card>
        <h3 className="mb-3 font-bold">Favorite Artists</h3>
        <AnchoredList
          open={listShown}
          onOpenChange={(opening) => !opening && list.show(false)}
          className="max-h-72 w-[var(--radix-popover-trigger-width)] overflow-y-auto rounded-md bg-elevated p-1 shadow-xl"
          anchor={
            <input
              {...list.combobox}
              className={fieldClass}
              aria-label="Search for artists"
              aria-autocomplete="list"
              placeholder="Search for artists..."
              value={search.query}
              onChange={(event) => {
                search.setQuery(event.currentTarget.value);
                list.setActive(-1);
                setListOpen(true);
              }}
              onFocus={() => setListOpen(true)}
            />
          }
        >
          <ul {...list.list} aria-label="Artists found" aria-busy={searching}>
            {found.map((artist, index) => (
              <li
                key={artist.id}
                {...list.option(index)}
                className={`flex cursor-default items-center gap-3 rounded px-2 py-1.5 text-sm ${
                  index === list.active ? "bg-highlight" : ""
                }`}
              >
                {artist.imageUrl ? (
                  <img src={resolveArtworkUrl(artist.imageUrl, 64)} alt="" className="size-8 rounded-full object-cover" />
                ) : (
                  <span aria-hidden className="grid size-8 place-items-center rounded-full bg-highlight font-bold">
                    {Array.from(artist.name)[0]?.toUpperCase()}
                  </span>
                )}
                <span className="truncate">{artist.name}</span>
              </li>
            ))}
          </ul>
          {searching ? (
            <div className="flex justify-center p-3">
              <Spinner label="Searching" />
            </div>
          ) : found.length === 0 ? (
            <p className="p-3 text-sm text-fg-muted">
              {search.status === "error" && search.errorMessage ? search.errorMessage : "No artists found."}
            </p>
          ) : null}
        </AnchoredList>
        {artists.length > 0 && (
          <ul className="mt-3 flex flex-wrap gap-2" aria-label="Chosen artists">
            {artists.map((name) => (
              <li key={name} className="flex items-center gap-1 rounded-full bg-highlight py-1 pl-3 pr-1 text-sm">
                {name}
                <button
                  type="button"
                  aria-label={`Remove ${name}`}
                  onClick={() => setArtists((list) => list.filter((n) => n !== name))}
                  className="rounded-full p-1 hover:bg-border-subtle"
                >
                  <X aria-hidden className="size-3.5" />
                </button>
              </li>
            ))}
          </ul>
        )}
      </Card>

      <FormMessage message={error} />
      <FormMessage message={saved} tone="success" />
      <div>
        <button type="button" className={primaryButtonClass} disabled={saving} onClick={() => void save()}>
          {saving && <Spinner />}
          Save Tastes
        </button>
      </div>
    </SectionFrame>
  );
}
