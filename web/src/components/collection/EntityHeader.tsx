import { useEffect, useState, type CSSProperties, type ReactNode } from "react";
import { BadgeCheck } from "lucide-react";
import { imageUrl } from "../../api/images";
import { useScreenTitle } from "../screen-title";
import { CollectionArtwork } from "./CollectionArtwork";
import { averageTint, entityTint, FALLBACK_TINT, tintTriple } from "./entity-tint";

export interface EntityHeaderProps {
  tintSeed: string;
  eyebrow?: string | null;
  title: string;
  artworkUrl?: string | null;
  first4Artworks?: readonly (string | null)[] | null;
  shape?: "square" | "circle";
  meta?: readonly string[];
  description?: string | null;
  ownerSlot?: ReactNode;
  action?: ReactNode;
  isVerified?: boolean;
  backgroundImageUrl?: string | null;
  onEditClick?: () => void;
  children?: ReactNode;
}

/** The artwork's darkened average colour (read from a 64-pixel copy); "#3f3f46" on any failure. */
export function readArtworkTint(artworkUrl: string): Promise<string> {
  return new Promise((resolve) => {
    try {
      const image = new Image();
      image.crossOrigin = "anonymous";
      image.onload = () => {
        try {
          const canvas = document.createElement("canvas");
          canvas.width = image.naturalWidth || 64;
          canvas.height = image.naturalHeight || 64;
          const context = canvas.getContext("2d");
          if (!context) return resolve(FALLBACK_TINT);
          context.drawImage(image, 0, 0, canvas.width, canvas.height);
          resolve(averageTint(context.getImageData(0, 0, canvas.width, canvas.height).data));
        } catch {
          resolve(FALLBACK_TINT);
        }
      };
      image.onerror = () => resolve(FALLBACK_TINT);
      image.src = imageUrl(artworkUrl, 64);
    } catch {
      resolve(FALLBACK_TINT);
    }
  });
}

function useHeaderTint(seed: string, artworkUrl: string | null | undefined): string {
  const [read, setRead] = useState<{ url: string; tint: string } | null>(null);
  useEffect(() => {
    if (!artworkUrl) return;
    let active = true;
    void readArtworkTint(artworkUrl).then((tint) => {
      if (active) setRead({ url: artworkUrl, tint });
    });
    return () => {
      active = false;
    };
  }, [artworkUrl]);
  if (artworkUrl && read?.url === artworkUrl) return read.tint;
  return entityTint(seed);
}

/** A collection page's header: tinted band, cover, eyebrow, title, owner and meta lines. */
export function EntityHeader({
  tintSeed,
  eyebrow,
  title,
  artworkUrl,
  first4Artworks,
  shape = "square",
  meta = [],
  description,
  ownerSlot,
  action,
  isVerified = false,
  backgroundImageUrl,
  onEditClick,
  children,
}: EntityHeaderProps) {
  const tint = useHeaderTint(tintSeed, artworkUrl);
  useScreenTitle(title);
  const editable = onEditClick !== undefined;
  const [first, ...rest] = meta;
  return (
    <header
      // Over a picture the header is a dark surface in either theme; over its tint it follows the theme.
      data-on-media={backgroundImageUrl ? "" : undefined}
      data-testid="entity-header"
      data-tint={tint}
      className="qvn-entity-header @container relative overflow-hidden px-8 pb-6 pt-16"
      style={{ "--qvn-header-tint": tintTriple(tint) } as CSSProperties}
    >
      {backgroundImageUrl && (
        <div
          aria-hidden
          className="absolute inset-0 bg-cover"
          style={{
            backgroundImage: `linear-gradient(to bottom, rgba(0,0,0,0.2), rgba(0,0,0,0.75)), url("${imageUrl(backgroundImageUrl, 1000)}")`,
            backgroundPosition: "center 20%",
          }}
        />
      )}
      {/* The cover beside the titles where there is room for both, else above them. */}
      <div className="relative flex flex-col items-start gap-6 @xl:flex-row @xl:items-end">
        {!backgroundImageUrl && (
          <CollectionArtwork
            artworkUrl={artworkUrl}
            first4Artworks={first4Artworks}
            shape={shape}
            size={300}
            className="w-40 shrink-0 shadow-2xl @xl:w-48 lg:w-56"
          />
        )}
        <div className="flex w-full min-w-0 flex-col gap-2 @xl:w-auto">
          {isVerified ? (
            <span className="flex items-center gap-1 text-sm font-medium">
              <BadgeCheck aria-hidden className="size-5 text-info" />
              Verified Artist
            </span>
          ) : (
            eyebrow && <span className="text-sm font-medium">{eyebrow}</span>
          )}
          {editable ? (
            <button type="button" onClick={onEditClick} className="text-left">
              <h1 className="line-clamp-2 break-words text-3xl font-black tracking-tight @xl:text-5xl">{title}</h1>
            </button>
          ) : (
            <h1 className="line-clamp-2 break-words text-3xl font-black tracking-tight @xl:text-5xl">{title}</h1>
          )}
          {description &&
            (editable ? (
              <button
                type="button"
                onClick={onEditClick}
                className="line-clamp-2 text-left text-sm text-fg-muted"
              >
                {description}
              </button>
            ) : (
              <p className="line-clamp-2 text-sm text-fg-muted">{description}</p>
            ))}
          <div className="flex flex-wrap items-center gap-1 text-sm">
            {ownerSlot}
            {first !== undefined && <span className="font-bold">{first}</span>}
            {rest.map((entry, index) => (
              <span key={index}>{` • ${entry}`}</span>
            ))}
          </div>
          {action}
        </div>
      </div>
      {children && <div className="relative mt-6">{children}</div>}
    </header>
  );
}
