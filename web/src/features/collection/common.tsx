// Pieces shared by the collection pages.

import type { ReactNode } from "react";
import type { ArtistSummary } from "../../api/contracts";
import { entityPath } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { EntityCard, type EntityCardProps } from "./";

export function Section({ title, children, action }: { title: string; children: ReactNode; action?: ReactNode }) {
  return (
    <section className="px-8 py-4" aria-label={title}>
      <div className="mb-3 flex items-center justify-between">
        <h2 className="text-2xl font-bold">{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

export function CardGrid({ children }: { children: ReactNode }) {
  return <div className="grid grid-cols-[repeat(auto-fill,minmax(170px,1fr))] gap-2">{children}</div>;
}

/** An album, playlist or artist card linking to its page. */
export function entityCard(
  kind: EntityCardProps["kind"],
  entity: { id: string; title?: string; name?: string; artworkUrl?: string | null; imageUrl?: string | null },
  subtitle: EntityCardProps["subtitle"],
  extra: Partial<EntityCardProps> = {},
): EntityCardProps {
  return {
    kind,
    entityId: entity.id,
    href: entityPath(kind, entity.id),
    title: entity.title ?? entity.name ?? "",
    subtitle,
    artworkUrl: (entity.artworkUrl ?? entity.imageUrl) || null,
    ...extra,
  };
}

/** A titled grid of entity cards; without cards it shows `empty`, or is left out when there is none. */
export function CardSection({ title, cards, empty }: { title: string; cards: readonly EntityCardProps[]; empty?: string }) {
  if (cards.length === 0 && empty === undefined) return null;
  return (
    <Section title={title}>
      {cards.length === 0 ? (
        <p className="text-sm text-fg-muted">{empty}</p>
      ) : (
        <CardGrid>
          {cards.map((card) => (
            <div key={`${card.kind}:${card.entityId}`}>
              <EntityCard {...card} />
            </div>
          ))}
        </CardGrid>
      )}
    </Section>
  );
}

/** The first artist's round picture (when any) and name, linking to the artist. */
export function ArtistOwnerLine({ artist }: { artist: ArtistSummary | undefined }) {
  if (!artist) return null;
  return (
    <span className="mr-1 flex items-center gap-2">
      {artist.imageUrl && (
        <img src={resolveArtworkUrl(artist.imageUrl, 64)} alt="" className="size-6 rounded-full object-cover" />
      )}
      <AppLink href={entityPath("artist", artist.id)} className="font-bold hover:underline">
        {artist.name}
      </AppLink>
    </span>
  );
}

/** "n song" / "n songs" style counts. */
export function plural(count: number, one: string, many = `${one}s`): string {
  return `${count} ${count === 1 ? one : many}`;
}

/** The page frame of a collection screen. */
export function Page({ screen, children }: { screen: string; children: ReactNode }) {
  return (
    <section data-screen={screen} className="pb-16">
      {children}
    </section>
  );
}
