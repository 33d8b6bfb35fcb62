// The shared pieces of the collection pages: header, track list and rows, play
// buttons and hooks, cards, shelves, the follow button and the track menus.

export { CollectionArtwork, type CollectionArtworkProps } from "../../components/collection/CollectionArtwork";
export { EntityHeader, readArtworkTint, type EntityHeaderProps } from "../../components/collection/EntityHeader";
export { EntityTrackList, matchesFilter, OVERSCAN, ROW_HEIGHT, type EntityTrackListProps } from "./EntityTrackList";
export { TrackRow, type TrackListVariant, type TrackRowProps } from "./TrackRow";
export { useTrackGrid } from "./track-grid";
export { averageTint, entityTint, FALLBACK_TINT, tintTriple } from "../../components/collection/entity-tint";
export { copyThroughSelection, copyToClipboard, formatDuration, songCount, writeClipboard, type ClipboardWrite } from "../../lib/format";
export { collectionRadio, connectCollectionLinks, type CollectionLinks } from "./links";
export {
  appendToQueueEnd,
  arrangeTracks,
  CONTEXT_TYPE,
  loadContextTracks,
  PLAY_BY_ID_ERRORS,
  PLAY_ENTITY_ERRORS,
  PLAYBACK_UNAVAILABLE,
  playArranged,
  usePlayById,
  usePlayEntity,
  type CollectionKind,
  type PlayById,
  type PlayEntity,
} from "./play";
export { PlayEntityButton, ShuffleEntityButton, type PlayEntityButtonProps } from "./PlayButtons";
export { EntityCard, MediaCard, type EntityCardProps, type MediaCardProps } from "./Cards";
export { FollowArtistButton, FOLLOW_ERROR, FOLLOW_FAILED, type FollowArtistButtonProps } from "./FollowArtistButton";
export { TrackActionBar, type TrackActionBarProps } from "./TrackActionBar";
export { ShelfScroller, type ShelfScrollerProps } from "../../components/collection/ShelfScroller";
export {
  addToPlaylistItem,
  buildTrackMenu,
  copyServiceLink,
  LINK_COPIED,
  TRACK_MENU_ENTRIES,
  useTrackMenu,
  type TrackMenuEntry,
  type TrackMenuOptions,
  type TrackMenuPlacement,
} from "./track-menu";
export { ArtistContextMenu, type ArtistContextMenuProps } from "./ArtistContextMenu";
export { GENRE_NAMES, GENRES, genreContextId, genreSlug, genreSlugOf } from "../../components/collection/genres";
export { VARIANT_CONTEXT } from "./EntityTrackList";
