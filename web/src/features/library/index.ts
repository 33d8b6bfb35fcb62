// The library feature: the library snapshot and its store, the liked state,
// the read cache and the library and playlist actions.

export {
  emptyLibraryData,
  useLibraryStore,
  type LibraryData,
  type LibraryFilter,
  type LibrarySortMode,
  type LibraryState,
  type LibraryViewMode,
} from "./store";
export {
  ensureLikeState,
  isTrackLiked,
  LIKE_BATCH_DELAY_MS,
  LIKE_LOOKUP_LIMIT,
  likedStateQuery,
  likeTrack,
  setLiked,
  toggleTrackLike,
  useLikesStore,
  useTrackLike,
} from "./likes";
export {
  applyLibrarySnapshot,
  dedupedRead,
  getBatchTrackRecommendationsAction,
  loadAndApplyLibrarySnapshot,
  loadArtistDetail,
  loadLibrarySnapshot,
  loadSyncedLyrics,
  loadTrackRecommendations,
  refreshLibrarySnapshot,
  SNAPSHOT_TTL_MS,
  type SyncedLyrics,
} from "./read-cache";
export {
  LIBRARY_FAILED,
  LIBRARY_OFFLINE,
  libraryAvailability,
  libraryAvailabilityOf,
  PLAYLISTS_FAILED,
  PLAYLISTS_LOADING,
  PLAYLISTS_OFFLINE,
  type LibraryAvailability,
} from "./availability";
export { LibraryUnavailable } from "./LibraryUnavailable";
export * from "./library-actions";
export * from "./playlist-actions";
export { nextPlaylistName } from "./naming";
export { startLibraryAtSignIn } from "./sign-in";
export {
  ARTIST_PREFIX,
  SIDEBAR_SIZES,
  sidebarMode,
  sidebarSizes,
  useSidebarStore,
  type SidebarMode,
} from "./sidebar-store";
export { addTracksToPlaylist, CREATE_FAILED, createNamedPlaylist, DUPLICATE_NAME } from "./playlist-flows";
export {
  flipPlaylistVisibility,
  folderOfPlaylist,
  isAlbumSaved,
  movePlaylistToFolder,
  removePlaylistFromFolder,
  removeSavedPlaylist,
  savePlaylistCopy,
  setFolderPinned,
  setPlaylistPinned,
  setPlaylistTasteExcluded,
  TEXTS as LIBRARY_TEXTS,
  toggleAlbumSaved,
} from "./menu-actions";
export { CreateFolderDialog, DeletePlaylistDialog, FOLDER_NAME_LIMIT } from "./dialogs";
export { EditPlaylistDialog, type EditPlaylistDialogProps } from "./EditPlaylistDialog";
export {
  PLAYLIST_DESCRIPTION_LIMIT,
  PLAYLIST_NAME_LIMIT,
  PlaylistDetailsForm,
  type PlaylistDetails,
} from "./PlaylistDetailsForm";
export {
  addSongChange,
  addSongsChange,
  libraryChange,
  playlistChange,
  playlistTouches,
  showTrackCount,
  editLibraryData,
  followArtistChange,
  artistPinChange,
  type ArtistPinVars,
  type FollowVars,
  isTempRowId,
  ORDER_FAILED,
  playlistDetailsChange,
  removeSongChange,
  sidebarOrderChange,
  TEMP_ROW_PREFIX,
  type AddSongVars,
  type PlaylistDetailsVars,
  type RemoveSongVars,
} from "./changes";
