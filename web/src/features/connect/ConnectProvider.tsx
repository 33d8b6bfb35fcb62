// One Connect client for the signed-in frame, woken when the machine comes
// back online or the window is shown again, and the hooks screens use.

import { createContext, useContext, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { requestJamTicket } from "../../api/endpoints";
import { openTicketSocket, type RealtimeSocket } from "../../api/realtime";
import { createConnectClient, INITIAL_CONNECT_STATE, type ConnectClient, type ConnectUiState } from "./client";
import { deviceHello, getInstallationId } from "./device";
import { createConnectPlayerAdapter, type ConnectPlayerState, type ConnectPlayerStore } from "./playerAdapter";
import type { PlaylistChange } from "./records";

/** Opens the Connect socket: a ticket, then the socket on its URL; a failed ticket throws its code. */
export function connectThroughTicket(): Promise<RealtimeSocket> {
  return openTicketSocket({ requestTicket: () => requestJamTicket(), failureText: (failure) => failure.code });
}

const ConnectContext = createContext<ConnectClient | null>(null);
const ConnectPlayerContext = createContext<ConnectPlayerStore | null>(null);
const idleStore = createStore<ConnectUiState>(() => INITIAL_CONNECT_STATE);

export interface ConnectProviderProps {
  player: ConnectPlayerStore;
  children?: ReactNode;
  /** Replaces the ticket and socket (tests). */
  connect?: () => Promise<RealtimeSocket>;
}

export function ConnectProvider({ player, children, connect = connectThroughTicket }: ConnectProviderProps) {
  // The client lives outside React's state: it is made and disposed by the effect.
  const [holder] = useState(() => createStore<{ client: ConnectClient | null }>(() => ({ client: null })));
  const client = useStore(holder, (s) => s.client);

  useEffect(() => {
    const created = createConnectClient({
      connect,
      device: deviceHello(navigator.userAgent, getInstallationId()),
      player: createConnectPlayerAdapter(player),
    });
    holder.setState({ client: created });
    const wake = () => created.wake();
    const visible = () => {
      if (document.visibilityState === "visible") created.wake();
    };
    window.addEventListener("online", wake);
    document.addEventListener("visibilitychange", visible);
    return () => {
      window.removeEventListener("online", wake);
      document.removeEventListener("visibilitychange", visible);
      created.dispose();
      holder.setState({ client: null });
    };
  }, [player, connect, holder]);

  return (
    <ConnectPlayerContext.Provider value={player}>
      <ConnectContext.Provider value={client}>{children}</ConnectContext.Provider>
    </ConnectPlayerContext.Provider>
  );
}

export function useConnectClient(): ConnectClient | null {
  return useContext(ConnectContext);
}

export function useConnectState<T>(selector: (state: ConnectUiState) => T): T {
  const client = useConnectClient();
  return useStore(client?.store ?? idleStore, selector);
}

const nobody = () => () => {};

/** A value of the player the provider was given (the idle value outside a provider). */
export function useConnectPlayer<T>(selector: (state: ConnectPlayerState) => T, idle: T): T {
  const player = useContext(ConnectPlayerContext);
  return useSyncExternalStore(
    player ? (listener) => player.subscribe(listener) : nobody,
    () => (player ? selector(player.getState()) : idle),
  );
}

function useLatest<T>(value: T) {
  const ref = useRef(value);
  useEffect(() => {
    ref.current = value;
  });
  return ref;
}

export function usePlaylistChanged(handler: (change: PlaylistChange) => void): void {
  const client = useConnectClient();
  const latest = useLatest(handler);
  useEffect(() => client?.onPlaylistChanged((change) => latest.current(change)), [client, latest]);
}

export function useFriendActivity(handler: (userId: string) => void): void {
  const client = useConnectClient();
  const latest = useLatest(handler);
  useEffect(() => client?.onFriendActivity((userId) => latest.current(userId)), [client, latest]);
}
