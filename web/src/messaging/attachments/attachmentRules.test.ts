import { describe, expect, it } from 'vitest';
import { attachmentKind, captionName, fileSizeText, fitImage, fitVideo, isMosaicMedia, mosaicPlan, normaliseAttachment, placeholderShape } from './attachmentRules.ts';

describe('attachment rules', () => {
  it.each([
    [2000, 1000, { width: 432, height: 216, crop: false }],
    [300, 2000, { width: 240, height: 350, crop: true }],
    [100, 2000, { width: 100, height: 350, crop: true }],
    [200, 100, { width: 200, height: 350, crop: true }],
    [480, 350, { width: 432, height: 315, crop: false }],
    [null, null, { width: 400, height: 200, crop: false }],
  ])('fits an image of %s × %s', (w, h, expected) => {
    expect(fitImage(w, h)).toMatchObject(expected);
  });

  it('fits videos into 432 × 300, unknown ones at 16:9', () => {
    expect(fitVideo(1920, 1080)).toEqual({ width: 432, height: 243 });
    expect(fitVideo(undefined, undefined)).toEqual({ width: 432, height: 243 });
  });

  it.each([
    [{ contentType: 'image/png', filename: 'x' }, 'image'],
    [{ filename: 'photo.JFIF' }, 'image'],
    [{ filename: 'song.opus' }, 'audio'],
    [{ mimeType: 'audio/mpeg' }, 'audio'],
    [{ filename: 'clip.webm' }, 'video'],
    [{ filename: 'report.pdf', contentType: 'application/pdf' }, 'file'],
    [{ url: 'https://x.test/a/b.mov' }, 'video'],
  ])('kind of %j is %s', (attachment, kind) => {
    expect(attachmentKind(attachment)).toBe(kind);
  });

  it('counts media for the mosaic by type or file type only', () => {
    expect(isMosaicMedia({ contentType: 'video/webm' })).toBe(true);
    expect(isMosaicMedia({ fileType: 'image' })).toBe(true);
    expect(isMosaicMedia({ filename: 'a.png' })).toBe(false);
  });

  it.each([
    [0, '0 Byte'],
    [undefined, '0 Byte'],
    [1023, '1023.00 Bytes'],
    [1536, '1.50 KB'],
    [5 * 1024 ** 3, '5.00 GB'],
  ])('size %s reads %s', (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it.each([
    [2, 1, 0],
    [3, 1, 0],
    [5, 2, 0],
    [7, 3, 0],
    [10, 4, 0],
    [12, 4, 2],
  ])('a mosaic of %s has %s rows and %s hidden', (count, rows, hidden) => {
    const plan = mosaicPlan(count);
    expect(plan.rows).toHaveLength(rows);
    expect(plan.hidden).toBe(hidden);
    expect(plan.rows.flatMap((row) => row.tiles)).toEqual(Array.from({ length: Math.min(count, 10) }, (_, i) => i));
  });

  it('names spoilers without their prefix, plain addresses by their last part, and keeps placeholder shapes', () => {
    expect(captionName({ filename: 'SPOILER_cat.png' })).toBe('cat.png');
    expect(normaliseAttachment('https://x.test/files/a%20b.txt?x=1')).toEqual({ url: 'https://x.test/files/a%20b.txt?x=1', filename: 'a b.txt' });
    expect(normaliseAttachment('https://x.test/')).toMatchObject({ filename: 'File' });
    expect(placeholderShape('Attachment 1')).toBe(placeholderShape('Attachment 1'));
    expect(new Set(['a', 'b', 'c', 'd', 'e', 'f'].map(placeholderShape)).size).toBeGreaterThan(1);
  });
});
