// The upload service: message attachments go to the back end's file endpoints
// one file per authenticated multipart request, with progress, a signal for
// the moment the server starts processing, cancellation and readable error
// texts. A batch uploads every file at once and reports each one on its own.
import { t } from '@lingui/core/macro';
import { API_ENDPOINTS } from '../../core/api/index.ts';
import { getJWT } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';

const log = logger('uploadService');

const MIB = 1024 * 1024;

/** The ceiling of the upload service and of the composers that use it. */
export const MAX_UPLOAD_BYTES = 10 * MIB;

/** The staging limit when the back end supplies none. */
export const DEFAULT_UPLOAD_LIMIT_BYTES = 25 * MIB;

/** Whole MiB of a byte count, for messages. */
export function wholeMib(bytes: number): number {
  return Math.round(bytes / MIB);
}

// prettier-ignore
export const ALLOWED_ATTACHMENT_EXTENSIONS: ReadonlySet<string> = new Set([
  // images
  'png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico', 'tiff', 'tif', 'heic', 'heif', 'avif',
  // video
  'mp4', 'webm', 'mov', 'avi', 'mkv', 'wmv', 'flv', 'm4v', 'mpeg', 'mpg', '3gp',
  // audio
  'mp3', 'wav', 'ogg', 'm4a', 'flac', 'aac', 'wma', 'opus', 'aiff', 'mid', 'midi',
  // documents
  'pdf', 'doc', 'docx', 'odt', 'rtf', 'txt', 'xls', 'xlsx', 'ods', 'csv', 'ppt', 'pptx', 'odp', 'epub', 'mobi',
  // archives
  'zip', 'rar', '7z', 'tar', 'gz', 'bz2', 'xz', 'tgz',
  // code and text
  'json', 'xml', 'html', 'htm', 'css', 'js', 'ts', 'jsx', 'tsx', 'py', 'rb', 'php', 'java', 'c', 'cpp', 'h', 'cs',
  'go', 'rs', 'swift', 'md', 'markdown', 'rst', 'yaml', 'yml', 'toml', 'ini', 'cfg', 'sh', 'bash', 'ps1', 'bat',
  'cmd', 'sql', 'graphql', 'log', 'env',
]);

/** The part after the last "." lower-cased; a name without "." is judged by its whole name. */
function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

export function isAllowedAttachment(file: Pick<File, 'name'>): boolean {
  return ALLOWED_ATTACHMENT_EXTENSIONS.has(extensionOf(file.name));
}

export function splitByExtension<T extends Pick<File, 'name'>>(files: readonly T[]): { valid: T[]; rejected: T[] } {
  const valid: T[] = [];
  const rejected: T[] = [];
  for (const file of files) (isAllowedAttachment(file) ? valid : rejected).push(file);
  return { valid, rejected };
}

export class UploadAbortedError extends Error {
  readonly aborted = true;
  constructor() {
    super('Upload aborted');
    this.name = 'UploadAbortedError';
  }
}

export function isUploadAborted(error: unknown): boolean {
  return error instanceof UploadAbortedError || (error as { name?: unknown } | null)?.name === 'UploadAbortedError';
}

/** What the back end answers for a stored file. */
export interface UploadAnswer {
  url: string;
  filename?: string;
  contentType?: string;
  size?: number;
  width?: number | null;
  height?: number | null;
  [field: string]: unknown;
}

export interface UploadFileOptions {
  onProgress?: (loaded: number, total: number) => void;
  onProcessing?: () => void;
  signal?: AbortSignal;
}

/** The refusal text of a failed answer: its JSON `message`, else `error`, else the trimmed body, else the status. */
export function uploadErrorText(status: number, body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    if (parsed && typeof parsed === 'object') {
      const { message, error } = parsed as { message?: unknown; error?: unknown };
      if (typeof message === 'string' && message) return message;
      if (typeof error === 'string' && error) return error;
    }
  } catch {
    // Not JSON: the text itself.
  }
  const text = body.trim();
  return text || t`Upload failed (HTTP ${status})`;
}

export function uploadFile(endpoint: string, file: Blob, token: string | null, options: UploadFileOptions = {}): Promise<UploadAnswer> {
  const { onProgress, onProcessing, signal } = options;
  if (signal?.aborted) return Promise.reject(new UploadAbortedError());
  return new Promise<UploadAnswer>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const onAbort = () => xhr.abort();
    const settle = (run: () => void) => {
      signal?.removeEventListener('abort', onAbort);
      run();
    };
    xhr.open('POST', endpoint);
    xhr.setRequestHeader('Authorization', `Bearer ${token ?? ''}`);
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable) onProgress?.(event.loaded, event.total);
    };
    xhr.upload.onload = () => onProcessing?.();
    xhr.onload = () =>
      settle(() => {
        const body = typeof xhr.responseText === 'string' ? xhr.responseText : '';
        if (xhr.status >= 200 && xhr.status < 300) {
          try {
            resolve(JSON.parse(body) as UploadAnswer);
          } catch {
            reject(new Error(t`Upload succeeded but the response was unreadable`));
          }
          return;
        }
        reject(new Error(uploadErrorText(xhr.status, body)));
      });
    xhr.onerror = () => settle(() => reject(new Error(t`Network error during upload`)));
    xhr.ontimeout = () => settle(() => reject(new Error(t`Upload timed out`)));
    xhr.onabort = () => settle(() => reject(new UploadAbortedError()));
    signal?.addEventListener('abort', onAbort, { once: true });
    const form = new FormData();
    form.append('file', file, (file as File).name ?? 'file');
    xhr.send(form);
  });
}

export interface UploadResult {
  index: number;
  file: File;
  url: string | null;
  error: string | null;
}

export interface UploadFilesOptions {
  onProgress?: (index: number, loaded: number, total: number) => void;
  onProcessing?: (index: number) => void;
  onSettled?: (result: UploadResult) => void;
  signal?: AbortSignal;
}

/** Uploads every file at once; answers one result per file in input order and never rejects for a file. */
export async function uploadFiles(endpoint: string, files: readonly File[], options: UploadFilesOptions = {}): Promise<UploadResult[]> {
  const { onProgress, onProcessing, onSettled, signal } = options;
  const token = await getJWT().catch(() => null);
  return Promise.all(
    files.map(async (file, index): Promise<UploadResult> => {
      let result: UploadResult;
      if (file.size > MAX_UPLOAD_BYTES) {
        const name = file.name;
        const limit = wholeMib(MAX_UPLOAD_BYTES);
        result = { index, file, url: null, error: t`${name} is larger than ${limit} MB` };
      } else {
        try {
          const answer = await uploadFile(endpoint, file, token, {
            onProgress: (loaded, total) => onProgress?.(index, loaded, total),
            onProcessing: () => onProcessing?.(index),
            signal,
          });
          log.info(`Uploaded ${file.name} -> ${answer.url}`);
          result = { index, file, url: answer.url, error: null };
        } catch (error) {
          if (isUploadAborted(error)) {
            result = { index, file, url: null, error: null };
          } else {
            const message = error instanceof Error && error.message ? error.message : t`Upload failed`;
            log.error(`Upload of ${file.name} failed:`, message);
            result = { index, file, url: null, error: message };
          }
        }
      }
      onSettled?.(result);
      return result;
    }),
  );
}

/** Where the files of a channel message are uploaded. */
export function channelUploadUrl(serverId: string, channelId: string): string {
  return API_ENDPOINTS.FILES_UPLOAD_CHANNEL(serverId, channelId);
}
