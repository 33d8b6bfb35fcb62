const KIB = 1024;
const MIB = 1024 * KIB;
const GIB = 1024 * MIB;

/** A size for people: whole KB below 1 MiB, whole MB below 1 GiB, else GB with one decimal. */
export function formatSize(bytes: number): string {
  const value = Number.isFinite(bytes) ? bytes : 0;
  if (value < MIB) return `${Math.max(0, Math.round(value / KIB))} KB`;
  if (value < GIB) return `${Math.round(value / MIB)} MB`;
  return `${(value / GIB).toFixed(1)} GB`;
}
