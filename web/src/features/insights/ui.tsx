// Small pieces the insights screens share: animated cards, empty cards,
// figures and round artist pictures.

import type { ReactNode } from "react";
import { m } from "framer-motion";
import { resolveArtworkUrl } from "../../api/images";
import { timeText } from "../../lib/intl";

export const muted = "text-fg-muted";

/** A card that fades in as it scrolls into view. */
export function Card({
  title,
  subtitle,
  children,
  className = "",
  label,
}: {
  title?: string;
  subtitle?: string;
  children?: ReactNode;
  className?: string;
  label?: string;
}) {
  return (
    <m.section
      aria-label={label ?? title}
      initial={{ opacity: 0, y: 12 }}
      whileInView={{ opacity: 1, y: 0 }}
      viewport={{ once: true, amount: 0.1 }}
      transition={{ duration: 0.35 }}
      className={`flex flex-col gap-3 rounded-xl bg-ink/5 p-5 ${className}`}
    >
      {title && (
        <header className="flex flex-col gap-0.5">
          <h3 className="text-lg font-bold">{title}</h3>
          {subtitle && <p className={`text-sm ${muted}`}>{subtitle}</p>}
        </header>
      )}
      {children}
    </m.section>
  );
}

export function EmptyCard({ title, text }: { title: string; text?: string }) {
  return (
    <div data-testid="empty-card" className="flex flex-col items-center gap-1 rounded-xl border border-dashed border-ink/15 px-6 py-10 text-center">
      <p className="font-semibold">{title}</p>
      {text && <p className={`text-sm ${muted}`}>{text}</p>}
    </div>
  );
}

export function Figure({ label, value, hint }: { label: string; value: ReactNode; hint?: string }) {
  return (
    <div className="flex flex-col gap-1 rounded-xl bg-ink/5 p-4" data-testid="figure">
      <span className={`text-xs font-semibold uppercase tracking-wide ${muted}`}>{label}</span>
      <span className="text-2xl font-bold">{value}</span>
      {hint && <span className={`text-xs ${muted}`}>{hint}</span>}
    </div>
  );
}

/** A round picture, or the given letters when there is none. */
export function Avatar({ url, fallback, size = 48, width = 150 }: { url: string | null; fallback: string; size?: number; width?: number }) {
  return (
    <span
      className="flex shrink-0 items-center justify-center overflow-hidden rounded-full bg-ink/10 text-sm font-bold"
      style={{ width: size, height: size }}
    >
      {url ? <img src={resolveArtworkUrl(url, width)} alt="" loading="lazy" className="h-full w-full object-cover" /> : fallback}
    </span>
  );
}

/** A local time of an ISO text, two-digit hour and minute; the text itself when it is no date. */
export function localTime(iso: string, locale?: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return timeText(date, locale, { hour: "2-digit", minute: "2-digit" });
}
