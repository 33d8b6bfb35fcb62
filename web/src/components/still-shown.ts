import { useEffect, useRef, type RefObject } from "react";

/**
 * True while the component is shown: an answer that arrives after the user
 * has moved on tells of itself without taking them anywhere.
 */
export function useStillShown(): Readonly<RefObject<boolean>> {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return shown;
}
