// The rules of message attachments, without the page: the kind of a file, the mosaic's split and
// layout by count, spoilers, image and video size fitting, the size text, the placeholder shape and
// the small cache of loaded pictures.

export interface AttachmentLike {
  url?: string | null;
  filepath?: string | null;
  filename?: string | null;
  name?: string | null;
  size?: number | null;
  fileSize?: number | null;
  contentType?: string | null;
  mimeType?: string | null;
  fileType?: string | null;
  width?: number | null;
  height?: number | null;
  blurhash?: string | null;
  isPlaceholder?: boolean;
  _messageTimestamp?: string | null;
}

export type AttachmentKind = 'image' | 'audio' | 'video' | 'file';

const IMAGE_EXT = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'avif', 'bmp', 'svg', 'jfif']);
const AUDIO_EXT = new Set(['mp3', 'wav', 'ogg', 'm4a', 'flac', 'aac', 'wma', 'opus', 'aiff']);
const VIDEO_EXT = new Set(['mp4', 'm4v', 'webm', 'mov', 'ogv']);

/** A plain-text attachment is an address named by its last path part. */
export function normaliseAttachment(raw: unknown): AttachmentLike {
  if (typeof raw === 'string') {
    const path = raw.split(/[?#]/)[0] ?? '';
    const last = path.slice(path.lastIndexOf('/') + 1);
    let name = last;
    try {
      name = decodeURIComponent(last);
    } catch {
      /* keep it as written */
    }
    return { url: raw, filename: name || 'File' };
  }
  return raw && typeof raw === 'object' ? (raw as AttachmentLike) : {};
}

export const urlOf = (attachment: AttachmentLike): string | null => attachment.url || attachment.filepath || null;
export const nameOf = (attachment: AttachmentLike): string => attachment.filename || attachment.name || 'File';
export const typeOf = (attachment: AttachmentLike): string => (attachment.contentType || attachment.mimeType || '').toLowerCase();

export function extensionOf(name: string): string {
  const clean = name.split(/[?#]/)[0] ?? '';
  const dot = clean.lastIndexOf('.');
  return dot >= 0 ? clean.slice(dot + 1).toLowerCase() : '';
}

export function attachmentKind(attachment: AttachmentLike): AttachmentKind {
  const type = typeOf(attachment);
  const ext = extensionOf(nameOf(attachment)) || extensionOf(urlOf(attachment) ?? '');
  if (type.startsWith('image/') || IMAGE_EXT.has(ext)) return 'image';
  if (type.startsWith('audio/') || AUDIO_EXT.has(ext)) return 'audio';
  if (type.startsWith('video/') || VIDEO_EXT.has(ext)) return 'video';
  return 'file';
}

/** Media for the mosaic: an image or video by its type or file type. */
export function isMosaicMedia(attachment: AttachmentLike): boolean {
  const type = typeOf(attachment);
  const fileType = (attachment.fileType || '').toLowerCase();
  return type.startsWith('image/') || type.startsWith('video/') || fileType === 'image' || fileType === 'video' || fileType.startsWith('image/') || fileType.startsWith('video/');
}

export const SPOILER_PREFIX = 'SPOILER_';
export const isSpoiler = (attachment: AttachmentLike): boolean => nameOf(attachment).startsWith(SPOILER_PREFIX);
export const captionName = (attachment: AttachmentLike): string => nameOf(attachment).replace(/^SPOILER_/, '');

// --- sizes ----------------------------------------------------------------------------------

export const IMAGE_BOX = { width: 432, height: 350 } as const;
export const VIDEO_BOX = { width: 432, height: 300 } as const;
const CROP_WIDTH = 240;

export interface ImageFit {
  width: number;
  height: number;
  /** Shown as a crop from the top with the full-size hint. */
  crop: boolean;
  /** No size was known: a default box until the picture loads. */
  unknown: boolean;
}

/** Image boxes: scaled into 432 × 350; under 240 wide a 240 × 350 crop; unknown sizes 400 × 200. */
export function fitImage(width: unknown, height: unknown): ImageFit {
  const w = Number(width);
  const h = Number(height);
  if (!Number.isFinite(w) || !Number.isFinite(h) || w <= 0 || h <= 0) return { width: 400, height: 200, crop: false, unknown: true };
  const scale = Math.min(IMAGE_BOX.width / w, IMAGE_BOX.height / h, 1);
  const fitted = { width: Math.round(w * scale), height: Math.round(h * scale) };
  if (fitted.width < CROP_WIDTH) {
    return { width: Math.min(CROP_WIDTH, IMAGE_BOX.width, w), height: IMAGE_BOX.height, crop: true, unknown: false };
  }
  return { ...fitted, crop: false, unknown: false };
}

/** Video boxes: scaled into 432 × 300; unknown sizes 432 wide at 16:9. */
export function fitVideo(width: unknown, height: unknown): { width: number; height: number } {
  const w = Number(width);
  const h = Number(height);
  if (!Number.isFinite(w) || !Number.isFinite(h) || w <= 0 || h <= 0) return { width: VIDEO_BOX.width, height: Math.round((VIDEO_BOX.width * 9) / 16) };
  const scale = Math.min(VIDEO_BOX.width / w, VIDEO_BOX.height / h, 1);
  return { width: Math.round(w * scale), height: Math.round(h * scale) };
}

/** "0 Byte", else two decimals of the largest fitting unit. */
export function fileSizeText(bytes: unknown): string {
  const size = Number(bytes);
  if (!Number.isFinite(size) || size <= 0) return '0 Byte';
  const units = ['Bytes', 'KB', 'MB', 'GB', 'TB'];
  const index = Math.min(units.length - 1, Math.floor(Math.log(size) / Math.log(1024)));
  return `${(size / 1024 ** index).toFixed(2)} ${units[index]}`;
}

/** The skeleton shape of a placeholder, fixed by its name's 32-bit hash. */
export function placeholderShape(name: string): 'image' | 'video' | 'file' {
  let hash = 0;
  for (let i = 0; i < name.length; i += 1) hash = (Math.imul(hash, 31) + name.charCodeAt(i)) | 0;
  return (['image', 'video', 'file'] as const)[Math.abs(hash) % 3]!;
}

// --- mosaic ---------------------------------------------------------------------------------

export const MOSAIC_MAX_TILES = 10;

export interface MosaicRow {
  /** Indexes into the shown media. */
  tiles: number[];
  columns: number;
  maxHeight?: number;
}

export interface MosaicPlan {
  rows: MosaicRow[];
  /** The two-thirds layout of three. */
  leftFeature: boolean;
  shown: number;
  /** Media not shown ("+n" on the last tile). */
  hidden: number;
  maxHeight?: number;
}

const range = (from: number, count: number) => Array.from({ length: count }, (_, index) => from + index);

/** The layout of two or more media tiles by count (at most ten shown). */
export function mosaicPlan(count: number): MosaicPlan {
  const shown = Math.min(count, MOSAIC_MAX_TILES);
  const hidden = Math.max(0, count - MOSAIC_MAX_TILES);
  const plan = (rows: MosaicRow[], maxHeight?: number, leftFeature = false): MosaicPlan => ({ rows, shown, hidden, maxHeight, leftFeature });
  switch (shown) {
    case 2:
      return plan([{ tiles: [0, 1], columns: 2 }], 280);
    case 3:
      return plan([{ tiles: [0, 1, 2], columns: 2 }], 300, true);
    case 4:
      return plan([{ tiles: [0, 1], columns: 2 }, { tiles: [2, 3], columns: 2 }], 300);
    case 5:
      return plan([{ tiles: [0, 1], columns: 2 }, { tiles: [2, 3, 4], columns: 3 }], 300);
    case 6:
      return plan([{ tiles: [0, 1, 2], columns: 3 }, { tiles: [3, 4, 5], columns: 3 }]);
    case 7:
      return plan([{ tiles: [0], columns: 1, maxHeight: 280 }, { tiles: range(1, 3), columns: 3 }, { tiles: range(4, 3), columns: 3 }]);
    case 8:
      return plan([{ tiles: [0, 1], columns: 2, maxHeight: 280 }, { tiles: range(2, 3), columns: 3 }, { tiles: range(5, 3), columns: 3 }]);
    case 9:
      return plan([{ tiles: range(0, 3), columns: 3 }, { tiles: range(3, 3), columns: 3 }, { tiles: range(6, 3), columns: 3 }]);
    default:
      return plan([{ tiles: [0], columns: 1, maxHeight: 280 }, { tiles: range(1, 3), columns: 3 }, { tiles: range(4, 3), columns: 3 }, { tiles: range(7, 3), columns: 3 }]);
  }
}

// --- loaded pictures ------------------------------------------------------------------------

const LOADED_LIMIT = 50;
const loaded = new Map<string, { width: number; height: number }>();

/** The natural size of a picture already loaded (and marks it recently used). */
export function loadedPicture(url: string): { width: number; height: number } | undefined {
  const size = loaded.get(url);
  if (size) {
    loaded.delete(url);
    loaded.set(url, size);
  }
  return size;
}

export function rememberPicture(url: string, width: number, height: number): void {
  loaded.delete(url);
  loaded.set(url, { width, height });
  while (loaded.size > LOADED_LIMIT) loaded.delete(loaded.keys().next().value!);
}

// --- format hint ----------------------------------------------------------------------------

let webpDecodes = false;

/** Checks once whether WebP decodes, with a one-pixel picture. */
export function probeImageFormats(): void {
  if (typeof Image === 'undefined') return;
  const probe = new Image();
  probe.onload = () => {
    webpDecodes = probe.width > 0;
  };
  probe.src = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';
}

/** Storage addresses ask for WebP when it decodes. */
export function withFormatHint(url: string): string {
  if (!webpDecodes || !/appwrite|storage/.test(url)) return url;
  try {
    const parsed = new URL(url);
    parsed.searchParams.set('output', 'webp');
    return parsed.href;
  } catch {
    return url;
  }
}
