// A person's round picture, or its stand-in when there is none or it does not load.

import { useState, type ReactNode } from "react";
import { resolveArtworkUrl } from "../../api/images";

export interface AvatarProps {
  url: string | null;
  /** The requested image width in pixels. */
  width: number;
  className: string;
  /** What shows without a picture (a letter or an icon). */
  fallback: ReactNode;
}

export function Avatar({ url, width, className, fallback }: AvatarProps) {
  const [failed, setFailed] = useState<string | null>(null);
  if (url === null || url === "" || failed === url) {
    return <span className={`flex items-center justify-center rounded-full ${className}`}>{fallback}</span>;
  }
  return <img src={resolveArtworkUrl(url, width)} alt="" onError={() => setFailed(url)} className={`rounded-full object-cover ${className}`} />;
}
