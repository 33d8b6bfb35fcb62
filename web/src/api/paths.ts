// Path rules shared by the request core and the legacy road.

const DOT_SEGMENT = /^(?:\.|%2e){1,2}$/i;

/**
 * True when the path (a query or fragment is ignored) holds an empty, "." or
 * ".." segment: such a request would reach another address than the one its
 * caller named, so it is refused before anything is sent.
 */
export function hasInvalidSegment(path: string): boolean {
  const end = path.search(/[?#]/);
  const bare = end >= 0 ? path.slice(0, end) : path;
  const segments = (bare.startsWith("/") ? bare.slice(1) : bare).split("/");
  return segments.some((segment) => segment === "" || DOT_SEGMENT.test(segment));
}

export const INVALID_REQUEST_MESSAGE = "That request was not valid.";
