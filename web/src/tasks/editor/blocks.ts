// What the task editor decides without an editor: the slash menu's entries
// and query, attachment kinds and sizes, and the upload size check.
import { t } from '@lingui/core/macro';

export type SlashAction =
  | 'paragraph'
  | 'heading1'
  | 'heading2'
  | 'heading3'
  | 'bulletList'
  | 'orderedList'
  | 'taskList'
  | 'blockquote'
  | 'codeBlock'
  | 'divider'
  | 'upload';

export interface SlashEntry {
  action: SlashAction;
  label: () => string;
  keywords: readonly string[];
}

export const SLASH_ENTRIES: readonly SlashEntry[] = [
  { action: 'paragraph', label: () => t`Text`, keywords: ['text', 'paragraph', 'plain'] },
  { action: 'heading1', label: () => t`Heading 1`, keywords: ['heading', 'h1', 'title'] },
  { action: 'heading2', label: () => t`Heading 2`, keywords: ['heading', 'h2', 'subtitle'] },
  { action: 'heading3', label: () => t`Heading 3`, keywords: ['heading', 'h3'] },
  { action: 'bulletList', label: () => t`Bulleted list`, keywords: ['bulleted', 'bullet', 'list', 'ul'] },
  { action: 'orderedList', label: () => t`Numbered list`, keywords: ['numbered', 'number', 'list', 'ol'] },
  { action: 'taskList', label: () => t`To-do list`, keywords: ['todo', 'to-do', 'task', 'checkbox', 'list'] },
  { action: 'blockquote', label: () => t`Quote`, keywords: ['quote', 'blockquote', 'citation'] },
  { action: 'codeBlock', label: () => t`Code block`, keywords: ['code', 'codeblock', 'snippet'] },
  { action: 'divider', label: () => t`Divider`, keywords: ['divider', 'rule', 'line', 'separator', 'hr'] },
  { action: 'upload', label: () => t`Image, video or file`, keywords: ['image', 'video', 'file', 'upload', 'media', 'audio', 'picture'] },
];

/** The entries whose keywords start with the query (all for an empty query); the upload entry only when uploads are possible. */
export function slashEntries(query: string, canUpload: boolean): SlashEntry[] {
  const q = query.toLowerCase();
  return SLASH_ENTRIES.filter((entry) => (canUpload || entry.action !== 'upload') && (!q || entry.keywords.some((k) => k.startsWith(q))));
}

/**
 * The slash query before the cursor: "/" at the start of the block or after
 * white space, followed by a query without spaces or slashes, looking at most
 * 32 characters back. Answers the query and the slash's offset, or null.
 */
export function slashQueryAt(textBefore: string): { query: string; offset: number } | null {
  const window = textBefore.slice(-32);
  const match = /(^|\s)\/([^\s/]*)$/.exec(window);
  if (!match) return null;
  // At the start of the window counts only when the window is the whole block start.
  if (match[1] === '' && match.index === 0 && window.length < textBefore.length) return null;
  const offset = textBefore.length - match[2]!.length - 1;
  return { query: match[2]!, offset };
}

export type AttachmentKind = 'image' | 'video' | 'audio' | 'file';

const IMAGE = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'avif', 'bmp', 'svg']);
const VIDEO = new Set(['mp4', 'webm', 'mov', 'm4v', 'ogv']);
const AUDIO = new Set(['mp3', 'wav', 'ogg', 'm4a', 'flac', 'opus']);

/** The last path part of a URL, without its query. */
export function lastPathPart(src: string): string {
  const path = src.split(/[?#]/)[0] ?? '';
  return decodeURIComponentSafe(path.split('/').filter(Boolean).pop() ?? '');
}

function decodeURIComponentSafe(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

export function attachmentKind(mime: unknown, name: unknown, src: unknown): AttachmentKind {
  if (typeof mime === 'string' && mime) {
    if (mime.startsWith('image/')) return 'image';
    if (mime.startsWith('video/')) return 'video';
    if (mime.startsWith('audio/')) return 'audio';
    return 'file';
  }
  const from = typeof name === 'string' && name ? name : typeof src === 'string' ? lastPathPart(src) : '';
  const ext = /\.([A-Za-z0-9]+)$/.exec(from)?.[1]?.toLowerCase() ?? '';
  if (IMAGE.has(ext)) return 'image';
  if (VIDEO.has(ext)) return 'video';
  if (AUDIO.has(ext)) return 'audio';
  return 'file';
}

/** Below 1024 "N B", else KB, MB, GB with one decimal below 10 and rounded above. */
export function sizeText(bytes: unknown): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

export const PAGE_UPLOAD_LIMIT_BYTES = 10_485_760;

/** The refusal of a file too large for a page, or null. */
export function uploadRefusal(file: { name: string; size: number }): string | null {
  const name = file.name;
  return file.size > PAGE_UPLOAD_LIMIT_BYTES ? t`${name} is over the upload limit` : null;
}
