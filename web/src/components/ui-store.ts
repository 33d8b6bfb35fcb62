// The page's UI store: the two side panels (never both open) and the one toast.

import { create } from "zustand";

export type ToastVariant = "success" | "error";

export interface Toast {
  id: number;
  message: string;
  variant: ToastVariant;
}

export const TOAST_DURATION_MS: Record<ToastVariant, number> = { success: 3_000, error: 5_000 };

export interface UIState {
  queuePanelOpen: boolean;
  nowPlayingPanelOpen: boolean;
  toast: Toast | null;
  toggleQueuePanel: () => void;
  openQueuePanel: () => void;
  closeQueuePanel: () => void;
  toggleNowPlayingPanel: () => void;
  closeNowPlayingPanel: () => void;
  showToast: (message: string, variant?: ToastVariant) => void;
  showError: (message: string) => void;
  /**
   * Removes the toast. With an id, only when that toast is the one shown: a toast that is leaving
   * (its exit animation runs while the next one is already current) acts on itself only.
   */
  dismissToast: (id?: number) => void;
  /** An error toast stays while the user points at it or has focus in it... */
  holdToast: (id?: number) => void;
  /** ...and gets its full time again once they leave it. */
  releaseToast: (id?: number) => void;
}

let hideTimer: ReturnType<typeof setTimeout> | undefined;
let lastToastId = 0;

function cancelHide(): void {
  if (hideTimer !== undefined) clearTimeout(hideTimer);
  hideTimer = undefined;
}

export const useUIStore = create<UIState>()((set, get) => {
  const scheduleHide = (id: number, variant: ToastVariant) => {
    cancelHide();
    hideTimer = setTimeout(() => {
      hideTimer = undefined;
      if (get().toast?.id === id) set({ toast: null });
    }, TOAST_DURATION_MS[variant]);
  };
  return {
    queuePanelOpen: false,
    nowPlayingPanelOpen: false,
    toast: null,
    toggleQueuePanel: () => set((s) => ({ queuePanelOpen: !s.queuePanelOpen, nowPlayingPanelOpen: false })),
    openQueuePanel: () => set({ queuePanelOpen: true, nowPlayingPanelOpen: false }),
    closeQueuePanel: () => set({ queuePanelOpen: false }),
    toggleNowPlayingPanel: () => set((s) => ({ nowPlayingPanelOpen: !s.nowPlayingPanelOpen, queuePanelOpen: false })),
    closeNowPlayingPanel: () => set({ nowPlayingPanelOpen: false }),
    showToast: (message, variant = "success") => {
      lastToastId += 1;
      const id = lastToastId;
      set({ toast: { id, message, variant } });
      scheduleHide(id, variant);
    },
    showError: (message) => get().showToast(message, "error"),
    dismissToast: (id) => {
      if (id !== undefined && get().toast?.id !== id) return;
      cancelHide();
      set({ toast: null });
    },
    holdToast: (id) => {
      const toast = get().toast;
      if (toast?.variant === "error" && (id === undefined || toast.id === id)) cancelHide();
    },
    releaseToast: (id) => {
      const toast = get().toast;
      if (toast?.variant !== "error" || (id !== undefined && toast.id !== id)) return;
      if (hideTimer === undefined) scheduleHide(toast.id, toast.variant);
    },
  };
});
