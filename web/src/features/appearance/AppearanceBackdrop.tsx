import { gradientById, gradientCss } from "./settings";
import { useAppearance } from "./store";

export interface AppearanceBackdropProps {
  /** The playing track's artwork address, when a track is playing. */
  artworkUrl?: string | null;
}

/** The full-window layer behind the layout: artwork, gradient, solid colour or the user's picture. */
export function AppearanceBackdrop({ artworkUrl = null }: AppearanceBackdropProps) {
  const value = useAppearance((s) => s.value);
  let content = null;
  switch (value.background) {
    case "gradient":
      content = (
        <>
          <div className="qvn-backdrop-gradient" style={{ background: gradientCss(gradientById(value.gradientId)) }} />
          <div className="qvn-backdrop-dim" />
        </>
      );
      break;
    case "artwork":
      content = artworkUrl ? (
        <>
          <img className="qvn-backdrop-media" src={artworkUrl} alt="" decoding="async" />
          <div className="qvn-backdrop-shade" />
        </>
      ) : null;
      break;
    case "image":
      content = (
        <>
          {value.backgroundImageUrl ? (
            <img className="qvn-backdrop-media" src={value.backgroundImageUrl} alt="" decoding="async" />
          ) : null}
          <div className="qvn-backdrop-dim" />
        </>
      );
      break;
    case "solid":
      content = <div className="qvn-backdrop-dim" />;
      break;
  }
  return (
    <div className="qvn-backdrop" aria-hidden="true" data-testid="appearance-backdrop" data-background={value.background}>
      {content}
    </div>
  );
}
