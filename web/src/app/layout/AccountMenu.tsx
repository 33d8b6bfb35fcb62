import { useEffect, useId, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { LogOut } from "lucide-react";
import { resolveArtworkUrl } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { useUIStore } from "../../components/ui-store";
import { signOut } from "../sign-out";

export interface AccountMenuProps {
  displayName: string;
  handle: string | null;
  avatarUrl: string | null;
}

/** The first character of the name in capitals, or the product's initial for an empty name. */
export function accountInitial(displayName: string): string {
  const first = Array.from(displayName.trim())[0];
  return first ? first.toUpperCase() : "Q";
}

const SECTIONS: readonly { title: string; links: readonly (readonly [string, string])[] }[] = [
  {
    title: "Listen",
    links: [
      ["Friends listening", "/friends"],
      ["Radio & recommendations", "/radio"],
      ["Recents", "/recents"],
    ],
  },
  {
    title: "Your music",
    links: [
      ["Listening stats", "/stats"],
      ["Sound Capsule", "/capsule"],
      ["Music DNA Evolution", "/dna"],
      ["Time Machine", "/time-machine"],
    ],
  },
  {
    title: "Account",
    links: [
      ["Settings", "/account"],
      // The offline manager always runs on the desktop.
      ["Downloads", "/downloads"],
    ],
  },
];

function Avatar({ displayName, avatarUrl, size }: { displayName: string; avatarUrl: string | null; size: string }) {
  return avatarUrl ? (
    <img src={resolveArtworkUrl(avatarUrl, 96)} alt="" className={`${size} rounded-full object-cover`} />
  ) : (
    <span
      aria-hidden
      className={`${size} flex items-center justify-center rounded-full bg-[rgb(var(--qvn-accent-bright))] font-bold text-black`}
    >
      {accountInitial(displayName)}
    </span>
  );
}

const item =
  "flex w-full items-center rounded px-3 py-2 text-left text-sm text-[rgb(var(--qvn-text))] hover:bg-white/10 focus-visible:bg-white/10 focus-visible:outline-none";

export function AccountMenu({ displayName, handle, avatarUrl }: AccountMenuProps) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const menuId = useId();
  const showError = useUIStore((s) => s.showError);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (root.current && event.target instanceof Node && root.current.contains(event.target)) return;
      setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => document.removeEventListener("pointerdown", onPointerDown, true);
  }, [open]);

  const items = () => Array.from(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? []);

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (!open) return;
    if (event.key === "Escape") {
      event.preventDefault();
      setOpen(false);
      root.current?.querySelector<HTMLElement>("button[aria-haspopup]")?.focus();
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const list = items();
    if (list.length === 0) return;
    const current = list.indexOf(document.activeElement as HTMLElement);
    const step = event.key === "ArrowDown" ? 1 : -1;
    const next = current === -1 ? (step === 1 ? 0 : list.length - 1) : (current + step + list.length) % list.length;
    list[next]?.focus();
  };

  const logOut = async () => {
    if (busy) return;
    setBusy(true);
    setOpen(false);
    try {
      await signOut();
    } catch (error) {
      showError(error instanceof Error ? error.message : "Something went wrong. Try again.");
    } finally {
      setBusy(false);
    }
  };

  const close = () => setOpen(false);
  const profileHref = handle ? `/user/${encodeURIComponent(handle)}` : "/account";

  return (
    <div ref={root} className="relative" onKeyDown={onKeyDown}>
      <button
        type="button"
        aria-label="Account menu"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((value) => !value)}
        className="flex size-9 items-center justify-center rounded-full bg-black/40 p-1 hover:scale-105"
      >
        <Avatar displayName={displayName} avatarUrl={avatarUrl} size="size-7 text-sm" />
      </button>
      {open && (
        <div
          ref={menu}
          id={menuId}
          role="menu"
          aria-label="Account"
          className="absolute right-0 top-full z-[250] mt-2 max-h-[calc(100vh-88px)] w-[19rem] max-w-[19rem] overflow-y-auto rounded-lg bg-[rgb(var(--qvn-elevated))] p-1.5 shadow-2xl ring-1 ring-[rgb(var(--qvn-border-subtle))]"
        >
          <AppLink href={profileHref} role="menuitem" onClick={close} className={`${item} gap-3 py-3`}>
            <Avatar displayName={displayName} avatarUrl={avatarUrl} size="size-10 shrink-0 text-base" />
            <span className="flex min-w-0 flex-col">
              <span className="truncate font-bold">{displayName}</span>
              <span className="truncate text-xs text-[rgb(var(--qvn-text-muted))]">
                {handle ? `@${handle} · View profile` : "View profile"}
              </span>
            </span>
          </AppLink>
          {SECTIONS.map((section) => (
            <div key={section.title} role="group" aria-label={section.title} className="mt-1 border-t border-white/10 pt-1">
              <div className="px-3 pb-1 pt-2 text-xs font-bold uppercase tracking-wide text-[rgb(var(--qvn-text-muted))]">
                {section.title}
              </div>
              {section.links.map(([label, href]) => (
                <AppLink key={href} href={href} role="menuitem" onClick={close} className={item}>
                  {label}
                </AppLink>
              ))}
            </div>
          ))}
          <div className="mt-1 border-t border-white/10 pt-1">
            <button type="button" role="menuitem" onClick={() => void logOut()} className={`${item} gap-2`}>
              <LogOut aria-hidden className="size-4" />
              Log out
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
