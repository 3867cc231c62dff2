// The server pictures' files: a crop is re-encoded as WebP named after what it
// is ("icon.webp", "banner.webp"); an icon above 500 KiB is first scaled to fit
// 256 × 256 and sent as a JPEG at quality 0.9 instead.
import { canvasToBlob, loadImage } from '../../messaging/index.ts';

export const ICON_RESIZE_ABOVE_BYTES = 500 * 1024;
export const ICON_BOX = 256;
const WEBP_QUALITY = 0.92;
const ICON_JPEG_QUALITY = 0.9;

async function redraw(blob: Blob, box: number | null, type: string, quality: number): Promise<Blob> {
  const url = URL.createObjectURL(blob);
  try {
    const image = await loadImage(url);
    const scale = box ? Math.min(1, box / image.naturalWidth, box / image.naturalHeight) : 1;
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
    const context = canvas.getContext('2d');
    if (!context) throw new Error('Could not get canvas context');
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    return await canvasToBlob(canvas, type, quality);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The crop as a WebP file named "<kind>.webp". */
export async function croppedFile(crop: Blob, kind: 'icon' | 'banner'): Promise<File> {
  const webp = await redraw(crop, null, 'image/webp', WEBP_QUALITY);
  return new File([webp], `${kind}.webp`, { type: webp.type || 'image/webp' });
}

/** What goes up for an icon: itself up to 500 KiB, else a JPEG that fits 256 × 256. */
export async function iconForUpload(file: File): Promise<File> {
  if (file.size <= ICON_RESIZE_ABOVE_BYTES) return file;
  const jpeg = await redraw(file, ICON_BOX, 'image/jpeg', ICON_JPEG_QUALITY);
  return new File([jpeg], 'icon.jpg', { type: 'image/jpeg' });
}
