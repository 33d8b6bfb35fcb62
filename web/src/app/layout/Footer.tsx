import { AppLink } from "../../components/AppLink";

const COLUMNS: readonly { title: string; links: readonly (readonly [string, string])[] }[] = [
  {
    title: "Listen",
    links: [
      ["Home", "/home"],
      ["Discover", "/discover"],
      ["Search", "/search"],
      ["Your Library", "/library"],
    ],
  },
  {
    title: "Your music",
    links: [
      ["Liked Songs", "/liked"],
      ["Recents", "/recents"],
      ["Listening stats", "/stats"],
      ["Sound Capsule", "/capsule"],
    ],
  },
  {
    title: "Together",
    links: [
      ["Friends listening", "/friends"],
      ["Jam", "/jam"],
      ["Blend", "/blend"],
      ["Import", "/import"],
    ],
  },
  {
    // Pages of the service's web site: they open in the browser.
    title: "Quorvane",
    links: [
      ["Help", "/help"],
      ["Privacy", "/privacy"],
      ["Terms", "/terms"],
    ],
  },
];

/** The site footer at the end of the main panel. */
export function Footer() {
  return (
    <footer className="@container mt-12 border-t border-ink/10 px-8 pb-32 pt-10 text-sm" data-testid="site-footer">
      <div className="grid grid-cols-2 gap-8 @2xl:grid-cols-4">
        {COLUMNS.map((column) => (
          <nav key={column.title} aria-label={column.title} className="flex flex-col gap-2">
            <h2 className="font-bold text-fg">{column.title}</h2>
            {column.links.map(([label, href]) => (
              <AppLink key={href} href={href} className="text-fg-muted hover:text-fg hover:underline">
                {label}
              </AppLink>
            ))}
          </nav>
        ))}
      </div>
      <p className="mt-10 text-xs text-fg-muted">© {new Date().getFullYear()} Quorvane</p>
    </footer>
  );
}
