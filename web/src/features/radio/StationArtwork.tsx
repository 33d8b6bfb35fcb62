import type { RadioStation } from "../../api/contracts";
import { resolveArtworkUrl } from "../../api/images";

export const BAR_COUNT = 22;

/** 22 bar heights between 0.3 and 1, the same for the same station id. */
export function stationBars(id: string): number[] {
  let seed = 2166136261;
  for (let i = 0; i < id.length; i += 1) seed = Math.imul(seed ^ id.charCodeAt(i), 16777619) >>> 0;
  const bars: number[] = [];
  for (let i = 0; i < BAR_COUNT; i += 1) {
    // xorshift32
    seed ^= seed << 13;
    seed >>>= 0;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    seed >>>= 0;
    bars.push(0.3 + 0.7 * (seed / 0xffffffff));
  }
  return bars;
}

export function StationArtwork({ station, className = "size-40" }: { station: Pick<RadioStation, "id" | "title" | "artworkUrls">; className?: string }) {
  const bars = stationBars(station.id);
  const artworks = station.artworkUrls.slice(0, 3);
  return (
    <div
      data-testid="station-artwork"
      className={`relative shrink-0 overflow-hidden rounded-lg bg-gradient-to-br from-[#4a3f75] via-[#2f4f7a] to-[#1f5f57] ${className}`}
    >
      <div aria-hidden className="absolute inset-x-2 bottom-0 flex h-full items-end gap-[2px] opacity-40">
        {bars.map((height, index) => (
          <span key={index} className="flex-1 rounded-t-sm bg-ink/70" style={{ height: `${height * 100}%` }} />
        ))}
      </div>
      <div className="absolute inset-0 flex items-center justify-center">
        {artworks.length === 0 ? (
          <span className="text-4xl font-black text-fg drop-shadow">{station.title.charAt(0).toUpperCase()}</span>
        ) : (
          <div className="flex items-center">
            {artworks.map((url, index) => {
              const large = artworks.length === 3 && index === 1;
              return (
                <img
                  key={`${url}-${index}`}
                  src={resolveArtworkUrl(url, 160)}
                  alt=""
                  className={`rounded-full object-cover ring-2 ring-black/40 ${large ? "z-10 size-[45%] min-w-16" : "size-[35%] min-w-12"} ${index > 0 ? "-ml-4" : ""}`}
                />
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
}
