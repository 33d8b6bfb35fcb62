import { useEffect, useState } from "react";
import { useLocation } from "react-router";

/** How long the new screen's heading must stay the same before it is read out. */
const SETTLE_MS = 300;
/** A screen that shows no heading within this time is not announced. */
const GIVE_UP_MS = 5_000;

interface Heading {
  element: Element | null;
  text: string;
}

function findHeading(): Heading {
  const element = document.querySelector("main h1") ?? document.querySelector("h1");
  return { element, text: element?.textContent?.replace(/\s+/g, " ").trim() ?? "" };
}

/**
 * The page's one polite live region for navigation: after the path changes it
 * waits for the new screen's heading (screens load their data first, so the
 * heading is read once it has settled) and announces it.
 */
export function RouteAnnouncer() {
  const { pathname } = useLocation();
  const [announcement, setAnnouncement] = useState({ text: "", serial: 0 });
  // The old screen's heading, read while the DOM still shows the old screen: it is not news.
  const [visit, setVisit] = useState<{ pathname: string; old: Heading | null }>({ pathname, old: null });
  if (visit.pathname !== pathname) setVisit({ pathname, old: findHeading() });

  useEffect(() => {
    const old = visit.old;
    if (old === null) return; // the first screen is the page itself
    let seen = "";
    let settle: ReturnType<typeof setTimeout> | undefined;
    let frame = 0;
    const check = () => {
      frame = 0;
      const heading = findHeading();
      const text = heading.element === old.element && heading.text === old.text ? "" : heading.text;
      if (text === seen) return;
      seen = text;
      clearTimeout(settle);
      if (text === "") return;
      settle = setTimeout(() => {
        stop();
        setAnnouncement((last) => ({ text, serial: last.serial + 1 }));
      }, SETTLE_MS);
    };
    const observer = new MutationObserver(() => {
      if (frame === 0) frame = requestAnimationFrame(check);
    });
    const giveUp = setTimeout(() => stop(), GIVE_UP_MS);
    function stop() {
      observer.disconnect();
      clearTimeout(giveUp);
      cancelAnimationFrame(frame);
    }
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    check();
    return () => {
      stop();
      clearTimeout(settle);
    };
  }, [visit]);

  return (
    <div role="status" aria-live="polite" aria-atomic="true" className="sr-only" data-testid="route-announcer">
      {/* A new node each time, so the same heading twice in a row is read again. */}
      {announcement.text !== "" && <p key={announcement.serial}>{announcement.text}</p>}
    </div>
  );
}
