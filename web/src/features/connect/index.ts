// Connect: this client's place among the account's devices, remote control,
// and the account notices that arrive on the same socket.

export { ConnectProvider, connectThroughTicket, useConnectClient, useConnectState, useFriendActivity, usePlaylistChanged } from "./ConnectProvider";
export type { ConnectProviderProps } from "./ConnectProvider";
export { createConnectClient, INITIAL_CONNECT_STATE } from "./client";
export type { ConnectClient, ConnectUiState, TransferOutcome } from "./client";
export { createConnectSocket } from "./socket";
export type { ConnectPhase, ConnectSocket } from "./socket";
export { createConnectPlayerAdapter } from "./playerAdapter";
export type { ConnectPlayerStore } from "./playerAdapter";
export { cid, detectPlatform, deviceHello, getInstallationId } from "./device";
export { describePlaylistChange, playlistChangeNotice, projectPosition } from "./describe";
export type { ConnectCommand, ConnectDevice, ConnectState, ConnectTrack, PlaylistChange } from "./records";
export { DeviceBadge, DeviceChip, DevicePicker, DeviceRow, RemoteDeviceCard, RemotePlaybackBanner } from "./DevicePicker";
export type { DevicePickerProps, DeviceRowProps } from "./DevicePicker";
