// The client's path tables, the rule that sends a user to the right frame, and
// the path to open after signing in. Pure: no React, no router.

export type SessionStatus = "loading" | "signedIn" | "signedOut";

export interface RoutePath<S extends string = string> {
  readonly path: string;
  readonly screen: S;
  /** Shown by the frame while the screen is not built yet, and by the route placeholder. */
  readonly title: string;
}

const route = <S extends string>(path: string, screen: S, title: string): RoutePath<S> => ({ path, screen, title });

/** Paths of the signed-in frame, in matching order. */
export const signedInPaths = [
  route("/home", "HomeScreen", "Home"),
  route("/discover", "DiscoverScreen", "Discover"),
  route("/search", "SearchScreen", "Search"),
  route("/library", "LibraryScreen", "Your Library"),
  route("/folder/:id", "FolderScreen", "Folder"),
  route("/liked", "LikedScreen", "Liked Songs"),
  route("/recents", "RecentsScreen", "Recents"),
  route("/queue", "QueueScreen", "Queue"),
  route("/playlist/:id", "PlaylistScreen", "Playlist"),
  route("/album/:id", "AlbumScreen", "Album"),
  route("/artist/:id", "ArtistScreen", "Artist"),
  route("/track/:id", "TrackScreen", "Song"),
  route("/genre/:slug", "GenreScreen", "Genre"),
  route("/user/:handle", "ProfileScreen", "Profile"),
  route("/stats", "StatsScreen", "Listening stats"),
  route("/account", "AccountScreen", "Settings"),
  route("/capsule", "CapsuleScreen", "Sound Capsule"),
  route("/capsule/:periodKey/time-listened", "CapsuleTimeListenedScreen", "Time listened"),
  route("/capsule/:periodKey/artists", "CapsuleArtistsScreen", "Top artists"),
  route("/capsule/:periodKey/tracks", "CapsuleTracksScreen", "Top songs"),
  route("/archive", "ArchiveScreen", "Listening archive"),
  route("/dna", "DnaScreen", "Music DNA Evolution"),
  route("/time-machine", "TimeMachineScreen", "Time Machine"),
  route("/playlist/:id/dna", "PlaylistDnaScreen", "Playlist DNA"),
  route("/radio", "RadioScreen", "Radio & recommendations"),
  route("/friends", "FriendsScreen", "Friends listening"),
  route("/jam", "JamScreen", "Jam"),
  route("/jam/:joinCode", "JamInviteScreen", "Join a Jam"),
  route("/blend", "BlendScreen", "Blend"),
  route("/blend/:inviteCode", "BlendInviteScreen", "Join a Blend"),
  route("/import", "ImportScreen", "Import"),
  route("/downloads", "DownloadsScreen", "Downloads"),
] as const;

/** Paths of the signed-out frame. */
export const signedOutPaths = [
  route("/login", "LoginScreen", "Log in"),
  route("/register", "RegisterScreen", "Sign up"),
  route("/forgot-password", "ForgotPasswordScreen", "Forgot password"),
  route("/reset-password", "ResetPasswordScreen", "Reset password"),
] as const;

export const onboardingPath = "/onboarding";

export type SignedInScreen = (typeof signedInPaths)[number]["screen"];
export type SignedOutScreen = (typeof signedOutPaths)[number]["screen"];

/** The path of a location text: everything before the first "?" or "#". */
export function pathOnly(href: string): string {
  const cut = href.search(/[?#]/);
  return cut === -1 ? href : href.slice(0, cut);
}

function segments(path: string): string[] {
  return path.split("/").slice(1);
}

/**
 * Whether `path` matches `pattern`; a ":name" segment matches one non-empty
 * segment. Whole-path match, or a prefix match (further segments allowed).
 */
export function matchesPattern(pattern: string, path: string, prefix = false): boolean {
  const want = segments(pattern);
  const have = segments(path);
  if (prefix ? have.length < want.length : have.length !== want.length) return false;
  return want.every((part, index) => {
    const actual = have[index] ?? "";
    return part.startsWith(":") ? actual !== "" : part === actual;
  });
}

/** The first route of `table` whose pattern matches the whole path. */
export function findRoute<R extends RoutePath>(table: readonly R[], path: string): R | undefined {
  return table.find((entry) => matchesPattern(entry.path, path));
}

export function isOnboardingPath(path: string): boolean {
  return path === onboardingPath || path.startsWith(`${onboardingPath}/`);
}

/** Whether a path is one of the client's own routes (either frame, or onboarding). */
export function isKnownPath(path: string): boolean {
  return (
    findRoute(signedInPaths, path) !== undefined ||
    findRoute(signedOutPaths, path) !== undefined ||
    matchesPattern(onboardingPath, path)
  );
}

export function isSignedOutPath(path: string, prefix = false): boolean {
  return signedOutPaths.some((entry) => matchesPattern(entry.path, path, prefix));
}

/** The parts of a user record the guard reads. */
export interface GuardUser {
  onboardedAt: string | null;
}

/**
 * Where a user at `path` must go instead, or null to stay. Applied with a
 * replacing navigation.
 */
export function resolveRouteRedirect(status: SessionStatus, user: GuardUser | null, path: string): string | null {
  if (status === "loading") return null;
  const signedOutPath = isSignedOutPath(path, true);
  if (status === "signedOut") {
    if (signedOutPath) return null;
    if (path === "/" || path === "/home") return "/login";
    return `/login?next=${encodeURIComponent(path)}`;
  }
  if (user === null) return signedOutPath ? "/home" : null;
  if (user.onboardedAt === null) return isOnboardingPath(path) ? null : onboardingPath;
  return signedOutPath || isOnboardingPath(path) ? "/home" : null;
}

const DEFAULT_POST_SIGN_IN_PATH = "/home";
let postSignInPath = DEFAULT_POST_SIGN_IN_PATH;

/** Records where to go after the next sign-in; anything but a local path means "/home". */
export function setPostSignInPath(path: string): void {
  postSignInPath = path.startsWith("/") && !path.startsWith("//") ? path : DEFAULT_POST_SIGN_IN_PATH;
}

/** The recorded path, once; the next call answers "/home" again. */
export function takePostSignInPath(): string {
  const path = postSignInPath;
  postSignInPath = DEFAULT_POST_SIGN_IN_PATH;
  return path;
}

/**
 * The path a router's history is at now, where its navigator tells (the browser's and the memory
 * history do). While a navigation's render is pending it is ahead of the rendered location: a redirect
 * decided on the rendered one would replace the newer entry.
 */
function historyPathname(navigator: object): string | undefined {
  const location = (navigator as { location?: { pathname?: unknown } }).location;
  return typeof location?.pathname === "string" ? location.pathname : undefined;
}

/** Whether the history is still at the rendered `pathname` (true when the navigator cannot tell). */
export function historyStillAt(navigator: object, pathname: string): boolean {
  const current = historyPathname(navigator);
  return current === undefined || current === pathname;
}
