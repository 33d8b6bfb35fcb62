import type { AnchorHTMLAttributes, MouseEvent } from "react";
import { Link } from "react-router";
import { resolveLinkTarget } from "./app-link";
import { useScrollContainer } from "./scroll-container";

export interface AppLinkProps extends Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href"> {
  href: string;
  /** Replace the current history entry instead of adding one. */
  replace?: boolean;
  /** Scroll the page to the top after navigating (the default); false keeps the position. */
  scroll?: boolean;
}

/**
 * The client's one link: an in-app route link, or a link that the shell opens
 * in the browser (other schemes, and paths that no route of the client knows,
 * which go to the service's web site). A link that may not be followed
 * (see `resolveLinkTarget`) renders its content as plain text.
 */
export function AppLink({ href, replace = false, scroll = true, onClick, children, ...rest }: AppLinkProps) {
  const container = useScrollContainer();
  const target = resolveLinkTarget(href);
  if (target.kind === "none") {
    return (
      <span className={rest.className} style={rest.style} title={rest.title}>
        {children}
      </span>
    );
  }
  if (target.kind === "external") {
    return (
      <a {...rest} href={target.href} target="_blank" rel="noopener noreferrer" onClick={onClick}>
        {children}
      </a>
    );
  }
  const handleClick = (event: MouseEvent<HTMLAnchorElement>) => {
    onClick?.(event);
    if (event.defaultPrevented || !scroll) return;
    const element = container?.current;
    if (element) requestAnimationFrame(() => element.scrollTo({ top: 0 }));
    else window.scrollTo({ top: 0 });
  };
  return (
    <Link {...rest} to={target.to} replace={replace} preventScrollReset={!scroll} onClick={handleClick}>
      {children}
    </Link>
  );
}
