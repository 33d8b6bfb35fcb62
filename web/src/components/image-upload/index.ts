export { ImageCropDialog, LOAD_FAILED, TOO_LITTLE, type ImageCropDialogProps } from "./ImageCropDialog";
export { checkPickedFile, OFFLINE, TOO_LARGE, TYPE_REFUSED, useImageUpload, type ImageUpload, type ImageUploadOptions } from "./useImageUpload";
