// The account-wide recommendation preferences that shape radio, autoplay,
// smart shuffle and suggestions.

import { useState, type ReactNode } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { AlertTriangle, X } from "lucide-react";
import type { RecommendationPrefs } from "../../api/account-contracts";
import { FormMessage } from "../../components/FormMessage";
import { Switch } from "../../components/Switch";
import { genresQuery } from "../../query/queries";
import { changeOptions } from "../../query/change";
import type { PrefsChanges } from "./actions";
import { LOAD_FAILED, prefsChange, recommendationPrefsQuery, SAVE_FAILED } from "./prefs-form";
import { chipClass } from "./StationTuner";

export const LANGUAGE_CHOICES = [
  "english",
  "hindi",
  "punjabi",
  "tamil",
  "telugu",
  "spanish",
  "korean",
  "japanese",
  "bengali",
  "marathi",
  "french",
  "portuguese",
] as const;

export const LIMITS = { languages: 12, genres: 20, artists: 30, blockedArtists: 50 } as const;
const NAME_MAX = 120;

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** `list` with `value` toggled; a new value beyond `limit` is not added. */
export function toggled(list: readonly string[], value: string, limit: number): string[] {
  if (list.includes(value)) return list.filter((item) => item !== value);
  return [...list, value].slice(0, limit);
}

/** `list` with a typed name added once (trimmed, not empty), cut to `limit`. */
export function withName(list: readonly string[], typed: string, limit: number): string[] {
  const name = typed.trim();
  if (name === "" || list.includes(name)) return [...list];
  return [...list, name].slice(0, limit);
}

function Section({ title, hint, icon, children }: { title: string; hint: string; icon?: ReactNode; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2 border-t border-ink/10 py-4 first:border-t-0">
      <h3 className="flex items-center gap-2 text-sm font-bold">
        {icon}
        {title}
      </h3>
      <p className="text-sm text-fg-muted">{hint}</p>
      {children}
    </section>
  );
}

function ThreeWay<T extends string>({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: T;
  choices: readonly (readonly [T, string])[];
  onChange: (value: T) => void;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="inline-flex w-fit rounded-full bg-highlight p-1">
      {choices.map(([choice, text]) => (
        <button
          key={choice}
          type="button"
          role="radio"
          aria-checked={value === choice}
          onClick={() => onChange(choice)}
          className={`rounded-full px-4 py-1.5 text-sm ${value === choice ? "bg-fg text-paper" : ""}`}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

function NameList({
  names,
  placeholder,
  danger,
  onChange,
  limit,
}: {
  names: string[];
  placeholder: string;
  danger?: boolean;
  onChange: (names: string[]) => void;
  limit: number;
}) {
  const [typed, setTyped] = useState("");
  const add = () => {
    const next = withName(names, typed, limit);
    if (next.length !== names.length) onChange(next);
    setTyped("");
  };
  return (
    <div className="flex flex-col gap-2">
      {names.length > 0 && (
        <ul className="flex flex-wrap gap-2">
          {names.map((name) => (
            <li
              key={name}
              className={`flex items-center gap-1 rounded-full py-1 pl-3 pr-1 text-sm ${danger ? "bg-danger/20 text-danger" : "bg-highlight"}`}
            >
              {name}
              <button
                type="button"
                aria-label={`Remove ${name}`}
                onClick={() => onChange(names.filter((n) => n !== name))}
                className="rounded-full p-0.5 hover:bg-ink/10"
              >
                <X aria-hidden className="size-3.5" />
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex gap-2">
        <input
          value={typed}
          maxLength={NAME_MAX}
          placeholder={placeholder}
          aria-label={placeholder}
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              add();
            }
          }}
          className="min-w-0 flex-1 rounded-md bg-highlight px-3 py-2 text-sm"
        />
        <button type="button" onClick={add} className="rounded-full bg-fg px-4 text-sm font-bold text-paper">
          Add
        </button>
      </div>
    </div>
  );
}

const LEVELS = [
  ["low", "Low"],
  ["medium", "Medium"],
  ["high", "High"],
] as const;

export function RecommendationControls() {
  const client = useQueryClient();
  const query = useQuery(recommendationPrefsQuery());
  const [message, setMessage] = useState<string | null>(null);
  const mutation = useMutation(changeOptions(prefsChange(() => setMessage(SAVE_FAILED)), client));
  const genres = useQuery(genresQuery());

  if (query.isPending && query.fetchStatus !== "idle") {
    return <div data-testid="prefs-placeholder" className="h-64 animate-pulse rounded-lg bg-highlight" />;
  }
  const prefs: RecommendationPrefs | undefined = query.data;
  // A failed first load shows its message instead of the form; a failed reload keeps the form.
  if (prefs === undefined) return <FormMessage message={LOAD_FAILED} />;
  const change = (changes: PrefsChanges) => {
    setMessage(null);
    mutation.mutate(changes);
  };

  return (
    <div className="flex flex-col" data-testid="recommendation-controls">
      {message && <FormMessage message={message} />}
      <Section title="Familiar or new" hint="Songs and artists you know, a mix, or mostly new music.">
        <ThreeWay
          label="Familiar or new"
          value={prefs.discovery}
          choices={[
            ["familiar", "Familiar"],
            ["blend", "Blend"],
            ["discover", "Discover"],
          ]}
          onChange={(discovery) => change({ discovery })}
        />
      </Section>
      <Section title="Artist variety" hint="How many different artists a batch spreads across.">
        <ThreeWay label="Artist variety" value={prefs.artistVariety} choices={LEVELS} onChange={(artistVariety) => change({ artistVariety })} />
      </Section>
      <Section title="Repetition" hint="Low waits a week before a song comes back; high only a day.">
        <ThreeWay label="Repetition" value={prefs.repetition} choices={LEVELS} onChange={(repetition) => change({ repetition })} />
      </Section>
      <Section title="Explicit songs" hint="Off leaves songs marked explicit out of recommendations and radio.">
        <Switch label="Allow explicit songs" checked={prefs.allowExplicit} onChange={(allowExplicit) => change({ allowExplicit })} />
      </Section>
      <Section title="Languages" hint="Songs in these come first. None picked: any language.">
        <div className="flex flex-wrap gap-2">
          {LANGUAGE_CHOICES.map((language) => {
            const on = prefs.languages.includes(language);
            return (
              <button
                key={language}
                type="button"
                aria-pressed={on}
                onClick={() => change({ languages: toggled(prefs.languages, language, LIMITS.languages) })}
                className={chipClass(on)}
              >
                {capital(language)}
              </button>
            );
          })}
        </div>
      </Section>
      <Section title="Genres" hint="Songs in these genres move up.">
        <div className="flex flex-wrap gap-2">
          {(genres.data ?? []).map((genre) => {
            const on = prefs.genres.includes(genre.slug);
            return (
              <button
                key={genre.slug}
                type="button"
                aria-pressed={on}
                onClick={() => change({ genres: toggled(prefs.genres, genre.slug, LIMITS.genres) })}
                className={chipClass(on)}
              >
                {genre.name}
              </button>
            );
          })}
        </div>
      </Section>
      <Section title="More of these artists" hint="Their songs come up more often.">
        <NameList names={prefs.artists} placeholder="Add an artist" limit={LIMITS.artists} onChange={(artists) => change({ artists })} />
      </Section>
      <Section
        title="Never recommend"
        hint="Left out of recommendations and radio."
        icon={<AlertTriangle aria-hidden className="size-4 text-warning" />}
      >
        <NameList
          names={prefs.blockedArtists}
          placeholder="Block an artist"
          danger
          limit={LIMITS.blockedArtists}
          onChange={(blockedArtists) => change({ blockedArtists })}
        />
      </Section>
    </div>
  );
}
