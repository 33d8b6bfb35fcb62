import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { AppLink } from "../AppLink";
import { useFocusAfterRemoval } from "../keep-focus";

export interface ShelfScrollerProps {
  title: string;
  href?: string | null;
  emptyMessage?: string;
  isEmpty?: boolean;
  children?: ReactNode;
}

const EDGE_PX = 8;

/** A titled horizontal row that snaps; arrow buttons show only while it can scroll that way. */
export function ShelfScroller({ title, href, emptyMessage = "Nothing here yet.", isEmpty = false, children }: ShelfScrollerProps) {
  const row = useRef<HTMLDivElement>(null);
  const [can, setCan] = useState({ back: false, forward: false });

  const measure = useCallback(() => {
    const element = row.current;
    if (!element) return;
    const back = element.scrollLeft > EDGE_PX;
    const forward = element.scrollWidth - element.clientWidth - element.scrollLeft > EDGE_PX;
    setCan((previous) => (previous.back === back && previous.forward === forward ? previous : { back, forward }));
  }, []);

  useEffect(() => {
    const element = row.current;
    if (!element) return;
    measure();
    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    resize?.observe(element);
    const visible =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && measure())
        : null;
    visible?.observe(element);
    window.addEventListener("resize", measure);
    return () => {
      resize?.disconnect();
      visible?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [measure, isEmpty]);

  // A scroll button goes once the row reaches that end: the focus moves to the other one.
  const buttons = useRef<HTMLDivElement>(null);
  const noteButtonGoes = useFocusAfterRemoval(() => buttons.current?.querySelector("button") ?? null);

  const scrollBy = (event: MouseEvent<HTMLButtonElement>, direction: 1 | -1) => {
    noteButtonGoes(event);
    const element = row.current;
    if (element) element.scrollBy({ left: direction * element.clientWidth * 0.8, behavior: "smooth" });
  };

  return (
    <section className="flex flex-col gap-2 px-6 py-4" aria-label={title}>
      <div className="flex items-center justify-between">
        <h2 className="text-2xl font-bold">
          {href ? (
            <AppLink href={href} className="hover:underline">
              {title}
            </AppLink>
          ) : (
            title
          )}
        </h2>
        <div ref={buttons} className="flex gap-2">
          {can.back && (
            <button
              type="button"
              aria-label={`Scroll ${title} backwards`}
              onClick={(event) => scrollBy(event, -1)}
              className="flex size-8 items-center justify-center rounded-full bg-ink/10 hover:bg-ink/20"
            >
              <ChevronLeft aria-hidden className="size-5" />
            </button>
          )}
          {can.forward && (
            <button
              type="button"
              aria-label={`Scroll ${title} forwards`}
              onClick={(event) => scrollBy(event, 1)}
              className="flex size-8 items-center justify-center rounded-full bg-ink/10 hover:bg-ink/20"
            >
              <ChevronRight aria-hidden className="size-5" />
            </button>
          )}
        </div>
      </div>
      {isEmpty ? (
        <p className="text-sm text-fg-muted">{emptyMessage}</p>
      ) : (
        <div
          ref={row}
          onScroll={measure}
          className="grid snap-x snap-mandatory auto-cols-[minmax(160px,200px)] grid-flow-col gap-2 overflow-x-auto [scrollbar-width:none]"
        >
          {children}
        </div>
      )}
    </section>
  );
}
