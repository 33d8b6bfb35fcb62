// Artwork images of the player's views. Small ones show at once (with the
// page's placeholder on failure); large ones appear only once decoded, and
// show nothing while loading or after a failure.

import { useEffect, useState } from "react";
import { artworkImageProps, resolveArtworkUrl } from "../../api/images";

export function Artwork({ url, size, className }: { url: string | null | undefined; size: number; className?: string }) {
  return <img alt="" {...artworkImageProps(url, size)} loading="lazy" decoding="async" className={className} />;
}

/** Large artwork, shown once the picture has been decoded. */
export function DecodedArtwork({
  url,
  width = 1000,
  className,
}: {
  url: string | null | undefined;
  width?: number;
  className?: string;
}) {
  const source = url ? String(resolveArtworkUrl(url, width)) : "";
  const [ready, setReady] = useState<string | null>(null);
  useEffect(() => {
    if (source === "") return;
    let live = true;
    const image = new Image();
    image.src = source;
    image.decode().then(
      () => live && setReady(source),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [source]);
  if (source === "" || ready !== source) return null;
  return <img alt="" src={source} className={className} />;
}
