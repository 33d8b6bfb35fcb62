// The invite panel of a room: its link, a QR code of the link, and copying
// with two fallbacks (a hidden text area, then a field to copy by hand).

import { useEffect, useState } from "react";
import QRCode from "qrcode";
import { Copy, X } from "lucide-react";
import { serviceUrl } from "../../api/images";
import { copyThroughSelection, writeClipboard } from "../collection";
import { useUIStore } from "../../components/ui-store";

export const QR_WIDTH_PX = 320;

/** The link of a room's invite. */
export function jamInviteLink(joinCode: string): string {
  return serviceUrl(`/jam/${encodeURIComponent(joinCode)}`);
}

/** A PNG data URL of the link's QR code: 320 px wide, a one-module margin, black on white. */
export function drawInviteQr(link: string): Promise<string> {
  return QRCode.toDataURL(link, { width: QR_WIDTH_PX, margin: 1, color: { dark: "#000000ff", light: "#ffffffff" } });
}

export type CopyOutcome = "clipboard" | "selection" | "manual";

/**
 * Copies the link: the clipboard on a secure page (a refusal is reported and
 * the next way tried), then a hidden text area, else the caller shows the link
 * to copy by hand. Answers the way that worked.
 */
export async function copyInviteLink(
  link: string,
  notify: { success(message: string): void; error(message: string): void },
): Promise<CopyOutcome> {
  const written = await writeClipboard(link);
  if (written === "copied") {
    notify.success("Link copied to clipboard");
    return "clipboard";
  }
  if (written === "failed") notify.error("Could not copy the link");
  if (copyThroughSelection(link)) {
    notify.success("Link copied to clipboard");
    return "selection";
  }
  notify.error("Copy blocked by the browser. Select the link below to copy it.");
  return "manual";
}

export interface InvitePanelProps {
  joinCode: string;
  onDismiss: () => void;
}

export function InvitePanel({ joinCode, onDismiss }: InvitePanelProps) {
  const link = joinCode ? jamInviteLink(joinCode) : "";
  const [qr, setQr] = useState<{ link: string; src: string } | null>(null);
  const [manual, setManual] = useState(false);

  useEffect(() => {
    if (!link) return;
    let live = true;
    drawInviteQr(link).then(
      (src) => {
        if (live) setQr({ link, src });
      },
      () => {
        if (live) setQr(null);
      },
    );
    return () => {
      live = false;
    };
  }, [link]);

  const copy = async () => {
    const { showToast, showError } = useUIStore.getState();
    const outcome = await copyInviteLink(link, { success: (m) => showToast(m), error: showError });
    if (outcome === "manual") setManual(true);
  };

  const ready = qr !== null && qr.link === link;
  return (
    <section
      aria-labelledby="jam-invite-heading"
      data-testid="jam-invite-panel"
      className="relative flex flex-col gap-4 rounded-xl bg-elevated p-6 md:flex-row md:items-start"
    >
      <button
        type="button"
        aria-label="Dismiss invite panel"
        onClick={onDismiss}
        className="absolute right-3 top-3 rounded-full p-1 text-fg-muted hover:text-fg"
      >
        <X aria-hidden className="size-5" />
      </button>
      <div className="flex size-[168px] shrink-0 items-center justify-center overflow-hidden rounded-lg bg-white">
        {ready ? (
          <img src={qr.src} alt={`QR code linking to ${link}`} width={QR_WIDTH_PX} height={QR_WIDTH_PX} className="size-full" data-testid="jam-invite-qr" />
        ) : (
          <span className="font-mono text-2xl font-bold tracking-widest text-black">{joinCode}</span>
        )}
      </div>
      <div className="flex min-w-0 flex-1 flex-col gap-3 pr-8">
        <h2 id="jam-invite-heading" className="text-xl font-bold">
          Invite friends to your Jam
        </h2>
        <p className="text-sm text-fg-muted">Copy and share the link with your friends, or ask them to scan the QR code.</p>
        <p className="truncate font-mono text-sm" data-testid="jam-invite-link">
          {link}
        </p>
        <div>
          <button
            type="button"
            disabled={!link}
            onClick={() => void copy()}
            className="inline-flex items-center gap-2 rounded-full bg-ink px-5 py-2 text-sm font-bold text-paper hover:scale-[1.03] disabled:opacity-50"
          >
            <Copy aria-hidden className="size-4" /> Copy link
          </button>
        </div>
        {manual && (
          <label className="flex flex-col gap-1 text-sm">
            <span className="text-fg-muted">Copy this link manually</span>
            <input
              readOnly
              value={link}
              onFocus={(event) => event.currentTarget.select()}
              className="rounded-md bg-highlight px-3 py-2 font-mono"
            />
          </label>
        )}
      </div>
    </section>
  );
}
