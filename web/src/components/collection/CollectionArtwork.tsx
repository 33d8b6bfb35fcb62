import { useState } from "react";
import { Music } from "lucide-react";
import { resolveArtworkUrl } from "../../api/images";

export interface CollectionArtworkProps {
  artworkUrl?: string | null;
  first4Artworks?: readonly (string | null)[] | null;
  /** Image width asked of the image proxy. */
  size?: number;
  shape?: "square" | "circle";
  className?: string;
  alt?: string;
}

function Tile({ src, size, className }: { src: string; size: number; className?: string }) {
  return (
    <img
      src={resolveArtworkUrl(src, size)}
      alt=""
      loading="lazy"
      draggable={false}
      className={`h-full w-full object-cover ${className ?? ""}`}
    />
  );
}

/**
 * A cover tile: the artwork unless it fails to load; else a mosaic of the
 * first artworks (one fills, two side by side, three as a half and two
 * quarters, four or more as two by two); else a music note.
 */
export function CollectionArtwork({
  artworkUrl,
  first4Artworks,
  size = 256,
  shape = "square",
  className = "",
  alt = "",
}: CollectionArtworkProps) {
  const [failed, setFailed] = useState<string | null>(null);
  const rounded = shape === "circle" ? "rounded-full" : "rounded-md";
  const frame = `relative aspect-square overflow-hidden bg-highlight ${rounded} ${className}`;
  const hasArtwork = typeof artworkUrl === "string" && artworkUrl !== "" && failed !== artworkUrl;
  if (hasArtwork) {
    return (
      <div className={frame}>
        <img
          src={resolveArtworkUrl(artworkUrl, size)}
          alt={alt}
          loading="lazy"
          draggable={false}
          onError={() => setFailed(artworkUrl)}
          className="h-full w-full object-cover"
        />
      </div>
    );
  }
  const tiles = (first4Artworks ?? []).filter((url): url is string => typeof url === "string" && url !== "");
  const half = Math.max(64, Math.round(size / 2));
  if (tiles.length === 0) {
    return (
      <div className={`${frame} flex items-center justify-center`} role={alt ? "img" : undefined} aria-label={alt || undefined}>
        <Music aria-hidden className="size-1/3 text-fg-muted" />
      </div>
    );
  }
  if (tiles.length === 1) {
    return (
      <div className={frame}>
        <Tile src={tiles[0]!} size={size} />
      </div>
    );
  }
  if (tiles.length === 2) {
    return (
      <div className={`${frame} grid grid-cols-2`}>
        <Tile src={tiles[0]!} size={half} />
        <Tile src={tiles[1]!} size={half} />
      </div>
    );
  }
  if (tiles.length === 3) {
    return (
      <div className={`${frame} grid grid-cols-2 grid-rows-2`}>
        <div className="row-span-2">
          <Tile src={tiles[0]!} size={size} />
        </div>
        <Tile src={tiles[1]!} size={half} />
        <Tile src={tiles[2]!} size={half} />
      </div>
    );
  }
  return (
    <div className={`${frame} grid grid-cols-2 grid-rows-2`}>
      {tiles.slice(0, 4).map((src, index) => (
        <Tile key={index} src={src} size={half} />
      ))}
    </div>
  );
}
