import { appearanceSettings, AppearanceSection, useAppearance } from "../appearance";
import { FormMessage } from "../../components/FormMessage";
import { useImageUpload } from "../../components/image-upload";
import { EqualizerPanel } from "../player";
import { quietButtonClass, SectionFrame } from "./ui";

/** The appearance's own-picture buttons, uploading to the "background" slot. */
function BackgroundPictureButtons() {
  const imageUrl = useAppearance((s) => s.value.backgroundImageUrl);
  const upload = useImageUpload({
    slot: "background",
    onChange: (url) =>
      appearanceSettings.update(url === null ? { backgroundImageUrl: null } : { background: "image", backgroundImageUrl: url }),
  });
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap gap-2">
        <button type="button" className={quietButtonClass} onClick={upload.choose} disabled={upload.busy}>
          {imageUrl ? "Change my image" : "Use my own image"}
        </button>
        {imageUrl && (
          <button type="button" className={quietButtonClass} onClick={() => void upload.remove()} disabled={upload.busy}>
            Remove
          </button>
        )}
      </div>
      <FormMessage message={upload.error} />
      {upload.elements}
    </div>
  );
}

export function PersonalizeSection() {
  return (
    <SectionFrame title="Personalize" heading={false}>
      <AppearanceSection pictureButtons={<BackgroundPictureButtons />} />
      <EqualizerPanel />
    </SectionFrame>
  );
}
