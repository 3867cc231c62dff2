import { beforeEach, describe, expect, it } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { isSafeAttachmentUrl } from '../../core/tasks/index.ts';
import { numberChoice, selectChoice } from '../PropertiesPanel.tsx';
import { attachmentKind, sizeText, slashEntries, slashQueryAt, uploadRefusal } from './blocks.ts';

beforeEach(() => activateBaseLocale());

describe('slash menu', () => {
  it.each([
    ['he', ['Heading 1', 'Heading 2', 'Heading 3']],
    ['zq', []],
    ['li', ['Bulleted list', 'Numbered list', 'To-do list', 'Divider']],
  ])('"/%s" lists %j', (query, labels) => {
    expect(slashEntries(query, true).map((e) => e.label())).toEqual(labels);
  });

  it('offers every entry for an empty query, the upload entry only when uploads are possible', () => {
    expect(slashEntries('', true)).toHaveLength(11);
    expect(slashEntries('', false).map((e) => e.action)).not.toContain('upload');
  });

  it.each([
    ['/he', { query: 'he', offset: 0 }],
    ['some text /co', { query: 'co', offset: 10 }],
    ['a/he', null],
    ['/he llo', null],
    ['x'.repeat(40) + ' /h', { query: 'h', offset: 41 }],
    ['x'.repeat(40) + '/h', null],
  ] as const)('reads the query before the cursor in %j', (text, expected) => {
    expect(slashQueryAt(text)).toEqual(expected);
  });
});

describe('properties', () => {
  it('choosing "Empty" on a required property changes nothing; on another it clears', () => {
    expect(selectChoice({ required: true }, '')).toBeNull();
    expect(selectChoice({ required: false }, '')).toEqual({ value: null });
    expect(selectChoice({ required: true }, 'done')).toEqual({ value: 'done' });
  });

  it('keeps the old number when the text does not parse', () => {
    expect(numberChoice('abc', 4)).toBe(4);
    expect(numberChoice('', 4)).toBeNull();
    expect(numberChoice('2.5', 4)).toBe(2.5);
  });
});

describe('attachments', () => {
  it('refuses a file over 10485760 bytes with its name', () => {
    expect(uploadRefusal({ name: 'movie.mp4', size: 10_485_761 })).toBe('movie.mp4 is over the upload limit');
    expect(uploadRefusal({ name: 'ok.png', size: 10_485_760 })).toBeNull();
  });

  it.each([
    ['https://files.example/x.png', true],
    ['/files/channels/a.png', true],
    ['files/a.png', true],
    ['javascript:alert(1)', false],
    ['JaVaScRiPt:alert(1)', false],
    ['java\nscript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['vbscript:msgbox', false],
    ['', false],
  ])('treats %j as a link or media: %s', (src, safe) => {
    expect(isSafeAttachmentUrl(src)).toBe(safe);
  });

  it('tells the kind from the type, else the name or address, and writes sizes', () => {
    expect(attachmentKind('image/png', 'x.bin', null)).toBe('image');
    expect(attachmentKind('application/pdf', 'x.png', null)).toBe('file');
    expect(attachmentKind(null, null, 'https://h/a/clip.webm?x=1')).toBe('video');
    expect(attachmentKind(null, 'song.opus', null)).toBe('audio');
    expect([sizeText(512), sizeText(1536), sizeText(20 * 1024 * 1024), sizeText(3 * 1024 ** 3)]).toEqual(['512 B', '1.5 KB', '20 MB', '3.0 GB']);
  });
});
