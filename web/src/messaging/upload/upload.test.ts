// The upload limits: the service's fixed 10 MiB ceiling, the staging limit
// that the back end supplies, the accepted types, and what a batch reports for
// refusals, server errors and a cancellation.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { isAllowedAttachment, MAX_UPLOAD_BYTES, uploadFiles } from './uploadService.ts';
import { MAX_ATTACHMENTS, stageFiles } from './useAttachmentStaging.ts';

vi.mock('../../core/auth/index.ts', () => ({ getJWT: async () => 'token-1' }));

const MIB = 1024 * 1024;

function fileOf(name: string, size: number): File {
  const file = new File(['x'], name);
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

/** A stand-in request the test answers by hand. */
class FakeXhr {
  static sent: FakeXhr[] = [];
  status = 0;
  responseText = '';
  headers: Record<string, string> = {};
  url = '';
  aborted = false;
  upload: { onprogress?: (e: { lengthComputable: boolean; loaded: number; total: number }) => void; onload?: () => void } = {};
  onload?: () => void;
  onerror?: () => void;
  ontimeout?: () => void;
  onabort?: () => void;
  open(_method: string, url: string) {
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send() {
    FakeXhr.sent.push(this);
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }
  answer(status: number, body: string) {
    this.upload.onload?.();
    this.status = status;
    this.responseText = body;
    this.onload?.();
  }
}

beforeAll(() => activateBaseLocale());
beforeEach(() => {
  FakeXhr.sent = [];
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
});
afterEach(() => vi.unstubAllGlobals());

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('a batch upload', () => {
  it('sends only files within 10 MiB and refuses the others with the 10 MB text', async () => {
    const big = fileOf('big.png', 12 * MIB);
    const small = fileOf('small.png', 2 * MIB);
    const settled: unknown[] = [];
    const done = uploadFiles('/files/upload/channel/s/c', [big, small], { onSettled: (r) => settled.push(r.index) });
    await flush();
    expect(FakeXhr.sent).toHaveLength(1);
    expect(FakeXhr.sent[0].headers.Authorization).toBe('Bearer token-1');
    FakeXhr.sent[0].answer(200, JSON.stringify({ url: 'http://files/small.png' }));
    const results = await done;
    expect(results.map(({ index, url, error }) => ({ index, url, error }))).toEqual([
      { index: 0, url: null, error: 'big.png is larger than 10 MB' },
      { index: 1, url: 'http://files/small.png', error: null },
    ]);
    expect(settled.sort()).toEqual([0, 1]);
  });

  it.each([
    ['a JSON error member', 415, JSON.stringify({ error: 'UNSUPPORTED' }), 'UNSUPPORTED'],
    ['a JSON message before the error', 413, JSON.stringify({ error: 'X', message: 'Too big.' }), 'Too big.'],
    ['a plain body', 502, '  bad gateway \n', 'bad gateway'],
    ['an empty body', 500, '', 'Upload failed (HTTP 500)'],
    ['an unreadable success', 200, '<html>', 'Upload succeeded but the response was unreadable'],
  ])('reports %s as the file error', async (_label, status, body, expected) => {
    const done = uploadFiles('/u', [fileOf('a.txt', 10)]);
    await flush();
    FakeXhr.sent[0].answer(status, body);
    expect((await done)[0]).toMatchObject({ url: null, error: expected });
  });

  it('settles every unfinished file silently when cancelled, keeping finished ones', async () => {
    const controller = new AbortController();
    const done = uploadFiles('/u', [fileOf('a.png', 10), fileOf('b.png', 10), fileOf('c.png', 10)], { signal: controller.signal });
    await flush();
    FakeXhr.sent[1].answer(200, JSON.stringify({ url: 'http://files/b.png' }));
    controller.abort();
    const results = await done;
    expect(results.map((r) => [r.url, r.error])).toEqual([
      [null, null],
      ['http://files/b.png', null],
      [null, null],
    ]);
    expect(FakeXhr.sent.map((x) => x.aborted)).toEqual([true, false, true]);
  });
});

describe('staging files for a post', () => {
  it('keeps the first ten of eleven valid files', () => {
    const files = Array.from({ length: 11 }, (_, i) => fileOf(`f${i}.png`, 10));
    const { staged, errors } = stageFiles([], files, 25 * MIB, true);
    expect(staged).toHaveLength(MAX_ATTACHMENTS);
    expect(staged.at(-1)?.name).toBe('f9.png');
    expect(errors).toEqual([]);
  });

  it.each([
    ['README', false],
    ['photo.JPG', true],
    ['archive.tar.gz', true],
    ['env', true],
    ['script.exe', false],
  ])('judges %s by its extension (%s)', (name, allowed) => {
    expect(isAllowedAttachment({ name })).toBe(allowed);
  });

  it('admits a 30 MiB file under a 50 MiB back-end limit, which the upload then refuses', async () => {
    const file = fileOf('movie.mp4', 30 * MIB);
    expect(stageFiles([], [file], 50 * MIB, true)).toEqual({ staged: [file], errors: [] });
    expect(file.size).toBeGreaterThan(MAX_UPLOAD_BYTES);
    const [result] = await uploadFiles('/u', [file]);
    expect(FakeXhr.sent).toHaveLength(0);
    expect(result.error).toBe('movie.mp4 is larger than 10 MB');
  });

  it('names the refused files and stages nothing without the attach right', () => {
    const outcome = stageFiles([], [fileOf('a.exe', 1), fileOf('b.png', 30 * MIB), fileOf('c.png', 1)], 25 * MIB, true);
    expect(outcome.staged.map((f) => f.name)).toEqual(['c.png']);
    expect(outcome.errors).toEqual(['Unsupported file type: a.exe', 'File too large (max 25MB): b.png']);
    expect(stageFiles([], [fileOf('c.png', 1)], 25 * MIB, false)).toEqual({
      staged: [],
      errors: ["You don't have permission to attach files"],
    });
  });
});
