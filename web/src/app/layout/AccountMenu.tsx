import { useState } from "react";
import * as Menu from "@radix-ui/react-dropdown-menu";
import { useMenuButton } from "../../components/menu-button";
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
      className={`${size} flex items-center justify-center rounded-full bg-accent-bright font-bold text-on-accent`}
    >
      {accountInitial(displayName)}
    </span>
  );
}

const item =
  "flex w-full cursor-default items-center rounded px-3 py-2 text-left text-sm text-fg focus-ring-inset hover:bg-ink/10 data-[highlighted]:bg-ink/10";

export function AccountMenu({ displayName, handle, avatarUrl }: AccountMenuProps) {
  const [busy, setBusy] = useState(false);
  const showError = useUIStore((s) => s.showError);

  const logOut = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await signOut();
    } catch (error) {
      showError(error instanceof Error ? error.message : "Something went wrong. Try again.");
    } finally {
      setBusy(false);
    }
  };

  const menu = useMenuButton();
  const profileHref = handle ? `/user/${encodeURIComponent(handle)}` : "/account";

  return (
    <Menu.Root {...menu.root}>
      <Menu.Trigger
        {...menu.trigger}
        aria-label="Account menu"
        className="flex size-9 items-center justify-center rounded-full bg-paper/40 p-1 hover:scale-105"
      >
        <Avatar displayName={displayName} avatarUrl={avatarUrl} size="size-7 text-sm" />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          aria-label="Account"
          align="end"
          sideOffset={8}
          loop
          className="z-[250] max-h-[calc(100vh-88px)] w-[19rem] max-w-[19rem] overflow-y-auto rounded-lg bg-elevated p-1.5 shadow-2xl ring-1 ring-border-subtle focus:outline-none"
        >
          <Menu.Item asChild textValue={displayName}>
            <AppLink href={profileHref} className={`${item} gap-3 py-3`}>
              <Avatar displayName={displayName} avatarUrl={avatarUrl} size="size-10 shrink-0 text-base" />
              <span className="flex min-w-0 flex-col">
                <span className="truncate font-bold">{displayName}</span>
                <span className="truncate text-xs text-fg-muted">
                  {handle ? `@${handle} · View profile` : "View profile"}
                </span>
              </span>
            </AppLink>
          </Menu.Item>
          {SECTIONS.map((section) => (
            <Menu.Group key={section.title} aria-label={section.title} className="mt-1 border-t border-ink/10 pt-1">
              <Menu.Label className="px-3 pb-1 pt-2 text-xs font-bold uppercase tracking-wide text-fg-muted">
                {section.title}
              </Menu.Label>
              {section.links.map(([label, href]) => (
                <Menu.Item key={href} asChild>
                  <AppLink href={href} className={item}>
                    {label}
                  </AppLink>
                </Menu.Item>
              ))}
            </Menu.Group>
          ))}
          <div className="mt-1 border-t border-ink/10 pt-1">
            <Menu.Item onSelect={() => void logOut()} className={`${item} gap-2`}>
              <LogOut aria-hidden className="size-4" />
              Log out
            </Menu.Item>
          </div>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
