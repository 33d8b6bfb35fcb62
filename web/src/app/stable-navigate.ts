// The router's navigate function, kept stable for set-ups that run once.

import { useLayoutEffect, useRef, useState } from "react";
import { useNavigate, type NavigateFunction, type NavigateOptions, type To } from "react-router";

/**
 * The router's navigate function with one identity for the component's life
 * (the router's own changes with the location), so set-ups run once.
 */
export function useStableNavigate(): NavigateFunction {
  const navigate = useNavigate();
  const current = useRef(navigate);
  useLayoutEffect(() => {
    current.current = navigate;
  }, [navigate]);
  const [stable] = useState(
    () =>
      ((to: To | number, options?: NavigateOptions) =>
        typeof to === "number" ? current.current(to) : current.current(to, options)) as NavigateFunction,
  );
  return stable;
}
