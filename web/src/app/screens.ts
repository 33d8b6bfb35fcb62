// Where each screen lives. Each loader is one module (one chunk); a module that
// holds several screens is loaded once for all of them.

import { lazyScreen, prefetchWhenIdle, type ModuleLoader } from "../components/lazy";
import type { SignedInScreen, SignedOutScreen } from "../lib/paths";

export const screenModules = {
  account: () => import("./screens/AccountScreen"),
  album: () => import("./screens/AlbumScreen"),
  archive: () => import("./screens/ArchiveScreen"),
  artist: () => import("./screens/ArtistScreen"),
  blend: () => import("./screens/BlendScreens"),
  capsule: () => import("./screens/CapsuleScreen"),
  discover: () => import("./screens/DiscoverScreen"),
  downloads: () => import("./screens/DownloadsScreen"),
  friends: () => import("./screens/FriendsScreen"),
  genre: () => import("./screens/GenreScreen"),
  import: () => import("./screens/ImportScreen"),
  insights: () => import("./screens/InsightsScreens"),
  jam: () => import("./screens/JamScreens"),
  library: () => import("./screens/LibraryScreen"),
  liked: () => import("./screens/LikedScreen"),
  onboarding: () => import("./screens/OnboardingScreen"),
  playlist: () => import("./screens/PlaylistScreen"),
  profile: () => import("./screens/ProfileScreen"),
  queue: () => import("../features/player/QueueScreen"),
  recents: () => import("./screens/RecentsScreen"),
  search: () => import("./screens/SearchScreen"),
  stats: () => import("./screens/StatsScreen"),
  track: () => import("./screens/TrackScreen"),
  login: () => import("../features/auth/LoginScreen"),
  register: () => import("../features/auth/RegisterScreen"),
  forgotPassword: () => import("../features/auth/ForgotPasswordScreen"),
  resetPassword: () => import("../features/auth/ResetPasswordScreen"),
  authLayout: () => import("../features/auth/AuthLayout"),
} satisfies Record<string, ModuleLoader>;

const m = screenModules;

/** The module of each signed-in screen. */
const signedInModules: Record<Exclude<SignedInScreen, "HomeScreen">, ModuleLoader> = {
  DiscoverScreen: m.discover,
  SearchScreen: m.search,
  LibraryScreen: m.library,
  FolderScreen: m.library,
  LikedScreen: m.liked,
  RecentsScreen: m.recents,
  QueueScreen: m.queue,
  PlaylistScreen: m.playlist,
  AlbumScreen: m.album,
  ArtistScreen: m.artist,
  TrackScreen: m.track,
  GenreScreen: m.genre,
  ProfileScreen: m.profile,
  StatsScreen: m.stats,
  AccountScreen: m.account,
  CapsuleScreen: m.capsule,
  CapsuleTimeListenedScreen: m.capsule,
  CapsuleArtistsScreen: m.capsule,
  CapsuleTracksScreen: m.capsule,
  ArchiveScreen: m.archive,
  DnaScreen: m.insights,
  TimeMachineScreen: m.insights,
  PlaylistDnaScreen: m.insights,
  RadioScreen: m.insights,
  FriendsScreen: m.friends,
  JamScreen: m.jam,
  JamInviteScreen: m.jam,
  BlendScreen: m.blend,
  BlendInviteScreen: m.blend,
  ImportScreen: m.import,
  DownloadsScreen: m.downloads,
};

const signedOutModules: Record<SignedOutScreen, ModuleLoader> = {
  LoginScreen: m.login,
  RegisterScreen: m.register,
  ForgotPasswordScreen: m.forgotPassword,
  ResetPasswordScreen: m.resetPassword,
};

type Screen = React.ComponentType;

function lazyTable<K extends string>(modules: Record<K, ModuleLoader>): Record<K, Screen> {
  const table = {} as Record<K, Screen>;
  for (const name of Object.keys(modules) as K[]) table[name] = lazyScreen(modules[name], name);
  return table;
}

/** The component of every signed-in screen but home (which comes with the signed-in module). */
export const signedInScreens: Record<Exclude<SignedInScreen, "HomeScreen">, Screen> = lazyTable(signedInModules);
export const signedOutScreens: Record<SignedOutScreen, Screen> = lazyTable(signedOutModules);
export const OnboardingScreen = lazyScreen(m.onboarding, "OnboardingScreen");
export const AuthLayout = lazyScreen<{ children?: React.ReactNode }>(m.authLayout, "AuthLayout");

/** Loads the search and library modules when the page is idle. */
export function prefetchIdleScreens(): () => void {
  return prefetchWhenIdle([m.search, m.library]);
}
