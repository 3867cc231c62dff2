// @vitest-environment node
// The sheets made by tools/makeEmojiAtlas.mjs against the index made with them.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import data from '@emoji-mart/data/sets/15/native.json';
import { ATLAS_BASE, ATLAS_TONES } from './atlasIndex.ts';

interface Png {
  width: number;
  height: number;
  rgba: Uint8Array;
}

/** Decodes an 8-bit RGBA, non-interlaced PNG (what a canvas writes). */
function decodePng(bytes: Buffer): Png {
  let offset = 8;
  let width = 0;
  let height = 0;
  const chunks: Buffer[] = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      expect([body[8], body[9], body[12]]).toEqual([8, 6, 0]);
    } else if (type === 'IDAT') chunks.push(body);
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * 4;
  const rgba = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? rgba[y * stride + x - 4] : 0;
      const b = y > 0 ? rgba[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? rgba[(y - 1) * stride + x - 4] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a);
      const pb = Math.abs(p - b);
      const pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rgba[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, rgba };
}

const sheet = (name: string) => decodePng(readFileSync(new URL(`../../../public/${name}`, import.meta.url)));

function opaquePixels(png: Png, slot: number, cols: number, cell: number): number {
  const left = (slot % cols) * cell;
  const top = Math.floor(slot / cols) * cell;
  let count = 0;
  for (let y = top; y < top + cell; y++) {
    for (let x = left; x < left + cell; x++) if (png.rgba[(y * png.width + x) * 4 + 3] > 0) count++;
  }
  return count;
}

describe('emoji atlas', () => {
  const set = data as unknown as { emojis: Record<string, { skins: { unified: string }[] }> };

  it('indexes every code of the data set but one, and five tones of each six-skin emoji', () => {
    expect(Object.keys(ATLAS_BASE.slots)).toHaveLength(1869);
    expect(new Set(Object.values(ATLAS_BASE.slots)).size).toBe(1869);
    expect(Math.max(...Object.values(ATLAS_BASE.slots))).toBe(1868);
    expect(ATLAS_BASE.slots[set.emojis['eye-in-speech-bubble'].skins[0].unified.toLowerCase()]).toBeUndefined();
    const toneSlots = Object.values(ATLAS_TONES.slots).flat();
    expect(Object.keys(ATLAS_TONES.slots)).toHaveLength(305);
    expect(new Set(toneSlots).size).toBe(1525);
    expect(Math.max(...toneSlots)).toBe(1524);
  });

  it.each([
    ['emoji-atlas.png', 1408, 1376, ATLAS_BASE.cols, 32],
    ['emoji-atlas@2x.png', 2816, 2752, ATLAS_BASE.cols, 64],
    ['emoji-atlas-tones.png', 1280, 1248, ATLAS_TONES.cols, 32],
    ['emoji-atlas-tones@2x.png', 2560, 2496, ATLAS_TONES.cols, 64],
  ])('%s is %i × %i px with pictures in its sampled cells', (file, width, height, cols, cell) => {
    const png = sheet(file);
    expect([png.width, png.height]).toEqual([width, height]);
    const used = file.includes('tones') ? 1525 : 1869;
    for (const slot of [0, 1, 400, 1000, used - 1]) expect(opaquePixels(png, slot, cols, cell)).toBeGreaterThan(cell * 4);
    // The cells past the last slot stay empty.
    expect(opaquePixels(png, used, cols, cell)).toBe(0);
  });
});
