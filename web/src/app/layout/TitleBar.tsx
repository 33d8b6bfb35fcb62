import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { ChevronLeft, ChevronRight, House } from "lucide-react";
import { AppLink } from "../../components/AppLink";
import { SearchBox } from "../../features/search";
import { AccountMenu } from "./AccountMenu";
import { WindowControls } from "./WindowControls";

export interface TitleBarAccount {
  displayName: string;
  handle: string | null;
  avatarUrl: string | null;
}

function WithTooltip({ label, children }: { label: string; children: ReactNode }) {
  return (
    <span className="group relative inline-flex">
      {children}
      <span
        role="tooltip"
        className="pointer-events-none absolute left-1/2 top-full z-[260] mt-1.5 -translate-x-1/2 whitespace-nowrap rounded bg-highlight px-2 py-1 text-xs text-fg opacity-0 shadow transition-opacity group-focus-within:opacity-100 group-hover:opacity-100"
      >
        {label}
      </span>
    </span>
  );
}

const round =
  "flex size-8 items-center justify-center rounded-full bg-paper/40 text-fg-muted hover:text-fg";

/** The window's title bar: history, home and search, the account menu and the window buttons. */
export function TitleBar({ account }: { account: TitleBarAccount }) {
  const navigate = useNavigate();
  return (
    <header data-shell-drag-region data-frame-region="title-bar" data-testid="title-bar" className="flex h-16 shrink-0 items-center gap-2 pl-3">
      <div data-shell-drag-region className="flex flex-1 items-center gap-2">
        <WithTooltip label="Go back">
          <button type="button" aria-label="Go back" className={round} onClick={() => navigate(-1)}>
            <ChevronLeft aria-hidden className="size-5" />
          </button>
        </WithTooltip>
        <WithTooltip label="Go forward">
          <button type="button" aria-label="Go forward" className={round} onClick={() => navigate(1)}>
            <ChevronRight aria-hidden className="size-5" />
          </button>
        </WithTooltip>
      </div>
      <div data-shell-drag-region className="flex w-full max-w-[560px] items-center gap-2">
        <AppLink
          href="/home"
          aria-label="Home"
          title="Home"
          className="flex size-12 shrink-0 items-center justify-center rounded-full bg-elevated text-fg hover:scale-105 light:bg-surface"
        >
          <House aria-hidden className="size-6" />
        </AppLink>
        <SearchBox />
      </div>
      <div data-shell-drag-region className="flex h-full flex-1 items-center justify-end gap-2">
        <AccountMenu displayName={account.displayName} handle={account.handle} avatarUrl={account.avatarUrl} />
        <WindowControls />
      </div>
    </header>
  );
}
