// Makes the emoji atlas: the four sprite sheets under public/ ("emoji-atlas.png",
// "emoji-atlas-tones.png" and their "@2x" files) and the index module
// src/core/emoji/atlasIndex.ts, together, from the pinned emoji data set. The
// art is Debian's colour emoji font, drawn on headless Chromium's canvas.
// Codes the font cannot draw stay transparent and are counted. Also writes
// src/core/emoji/shortcodeTable.ts: the data set's shortcodes and their
// characters alone, which the message renderer needs on first paint without
// loading the whole set (names, keywords, categories).
//
// Run: node tools/makeEmojiAtlas.mjs            (always makes them)
//      node tools/makeEmojiAtlas.mjs --if-stale (only when an output is missing
//                                                or an input changed)
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '..');
const require = (await import('node:module')).createRequire(import.meta.url);

const DATA = require.resolve('@emoji-mart/data/sets/15/native.json');
const FONT = process.env.VELMOR_EMOJI_FONT ?? '/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf';
const CHROMIUM = process.env.VELMOR_CHROMIUM ?? '/usr/bin/chromium';
const INDEX = path.join(web, 'src', 'core', 'emoji', 'atlasIndex.ts');
const SHORTCODES = path.join(web, 'src', 'core', 'emoji', 'shortcodeTable.ts');
const SHEETS = {
  base: { file: 'emoji-atlas', cols: 44, rows: 43 },
  tones: { file: 'emoji-atlas-tones', cols: 40, rows: 39 },
};
const CELL = 32;
const CATEGORIES = ['people', 'nature', 'foods', 'activity', 'places', 'objects', 'symbols', 'flags'];
/** The one emoji of the set that the base sheet leaves out (1870 ids, 1869 cells). */
const LEFT_OUT = 'eye-in-speech-bubble';

const outputs = () => [
  INDEX,
  SHORTCODES,
  ...Object.values(SHEETS).flatMap(({ file }) => [
    path.join(web, 'public', `${file}.png`),
    path.join(web, 'public', `${file}@2x.png`),
  ]),
];

function inputsHash() {
  const hash = createHash('sha256');
  for (const file of [DATA, FONT, fileURLToPath(import.meta.url)]) hash.update(readFileSync(file));
  return hash.digest('hex');
}

function stampOf(indexFile) {
  if (!existsSync(indexFile)) return null;
  const match = /^\/\/ inputs: ([0-9a-f]{64})$/m.exec(readFileSync(indexFile, 'utf8'));
  return match ? match[1] : null;
}

/** The catalogue order: category by category, emoji by emoji. */
function layout(data) {
  const base = [];
  const tones = [];
  for (const category of CATEGORIES) {
    const entry = data.categories.find((c) => c.id === category);
    for (const id of entry?.emojis ?? []) {
      const emoji = data.emojis[id];
      if (!emoji || id === LEFT_OUT) continue;
      const first = emoji.skins[0];
      if (!first?.unified || !first.native) continue;
      base.push({ code: first.unified.toLowerCase(), native: first.native });
      if (emoji.skins.length >= 6) {
        tones.push({
          code: first.unified.toLowerCase(),
          natives: emoji.skins.slice(1, 6).map((skin) => skin.native),
        });
      }
    }
  }
  return { base, tones };
}

/** Draws the cells in Chromium; answers each sheet's PNG bytes at 1x and 2x and the undrawn slots. */
async function draw(sheets) {
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><meta charset="utf-8"><body></body>');
    return await page.evaluate(
      async ({ sheets, cell }) => {
        const family = '"Noto Color Emoji"';
        await document.fonts.load(`${cell}px ${family}`, '😀');
        // What the canvas draws for a character no font has: a cell matching it was not drawn.
        const blankOf = (size) => {
          const canvas = document.createElement('canvas');
          canvas.width = size;
          canvas.height = size;
          const ctx = canvas.getContext('2d');
          ctx.font = `${Math.round(size * 0.875)}px ${family}`;
          ctx.textAlign = 'center';
          ctx.textBaseline = 'middle';
          ctx.fillText('\u{10fffd}', size / 2, size / 2 + size / 16);
          return ctx.getImageData(0, 0, size, size).data;
        };
        const result = {};
        for (const [name, sheet] of Object.entries(sheets)) {
          result[name] = { undrawn: [] };
          for (const scale of [1, 2]) {
            const size = cell * scale;
            const blank = blankOf(size);
            const canvas = document.createElement('canvas');
            canvas.width = sheet.cols * size;
            canvas.height = sheet.rows * size;
            const ctx = canvas.getContext('2d', { willReadFrequently: true });
            ctx.font = `${Math.round(size * 0.875)}px ${family}`;
            ctx.textAlign = 'center';
            ctx.textBaseline = 'middle';
            sheet.cells.forEach((text, slot) => {
              const x = (slot % sheet.cols) * size;
              const y = Math.floor(slot / sheet.cols) * size;
              ctx.save();
              ctx.beginPath();
              ctx.rect(x, y, size, size);
              ctx.clip();
              ctx.fillText(text, x + size / 2, y + size / 2 + size / 16);
              ctx.restore();
              const pixels = ctx.getImageData(x, y, size, size).data;
              let empty = true;
              let same = true;
              for (let i = 0; i < pixels.length; i += 4) {
                if (pixels[i + 3] !== 0) empty = false;
                if (pixels[i] !== blank[i] || pixels[i + 3] !== blank[i + 3]) same = false;
              }
              if (empty || same) {
                ctx.clearRect(x, y, size, size);
                if (scale === 1) result[name].undrawn.push(slot);
              }
            });
            result[name][`x${scale}`] = canvas.toDataURL('image/png').slice('data:image/png;base64,'.length);
          }
        }
        return result;
      },
      { sheets, cell: CELL },
    );
  } finally {
    await browser.close();
  }
}

function indexModule(hash, base, tones, undrawn) {
  const lines = [
    '// Made by tools/makeEmojiAtlas.mjs together with the sheets under public/; do not edit.',
    `// inputs: ${hash}`,
    `// Cells the font could not draw (left transparent): base ${undrawn.base}, tones ${undrawn.tones}.`,
    '',
    '/** Lower-cased unified code → slot in "/emoji-atlas.png" (column slot mod 44, row slot / 44). */',
    'export const ATLAS_BASE: { readonly cols: number; readonly rows: number; readonly slots: Readonly<Record<string, number>> } = {',
    `  cols: ${SHEETS.base.cols},`,
    `  rows: ${SHEETS.base.rows},`,
    '  slots: {',
    ...base.map((entry, slot) => `    '${entry.code}': ${slot},`),
    '  },',
    '};',
    '',
    '/** The first skin\'s unified code → the slots of tones 1 to 5 in "/emoji-atlas-tones.png". */',
    'export const ATLAS_TONES: { readonly cols: number; readonly rows: number; readonly slots: Readonly<Record<string, readonly number[]>> } = {',
    `  cols: ${SHEETS.tones.cols},`,
    `  rows: ${SHEETS.tones.rows},`,
    '  slots: {',
    ...tones.map((entry, i) => `    '${entry.code}': [${[0, 1, 2, 3, 4].map((k) => i * 5 + k).join(', ')}],`),
    '  },',
    '};',
    '',
  ];
  return lines.join('\n');
}

/**
 * The shortcode table: one line per emoji id ("id" then its skins' characters,
 * default skin first, at most six, split by spaces) and one per alias ("alias"
 * then its id). Ids, aliases and emoji hold no white space; the module checks.
 */
function shortcodeModule(hash, data) {
  const word = (text) => {
    if (typeof text !== 'string' || !text || /\s/.test(text)) throw new Error(`emoji shortcodes: unusable entry ${JSON.stringify(text)}`);
    return text;
  };
  const skins = [];
  for (const [id, emoji] of Object.entries(data.emojis)) {
    if (emoji.skins.length === 0) continue;
    skins.push([word(id), ...emoji.skins.slice(0, 6).map((skin) => word(skin.native))].join(' '));
  }
  const aliases = Object.entries(data.aliases ?? {}).map(([alias, id]) => `${word(alias)} ${word(id)}`);
  return [
    '// Made by tools/makeEmojiAtlas.mjs from the pinned emoji data set; do not edit.',
    `// inputs: ${hash}`,
    '',
    '/** Lines of "id char char…": an emoji id and its skins\' characters, default skin first (at most six). */',
    `export const SHORTCODE_SKINS: string = ${JSON.stringify(skins.join('\n'))};`,
    '',
    '/** Lines of "alias id". */',
    `export const SHORTCODE_ALIASES: string = ${JSON.stringify(aliases.join('\n'))};`,
    '',
  ].join('\n');
}

async function main() {
  if (!existsSync(FONT)) {
    throw new Error(`emoji atlas: the colour emoji font is missing (${FONT}); run scripts/setup.sh`);
  }
  const hash = inputsHash();
  if (process.argv.includes('--if-stale') && outputs().every(existsSync) && stampOf(INDEX) === hash) return;

  const data = JSON.parse(readFileSync(DATA, 'utf8'));
  writeFileSync(SHORTCODES, shortcodeModule(hash, data));
  const { base, tones } = layout(data);
  const toneCells = tones.flatMap((entry) => entry.natives);
  for (const [name, cells] of [['base', base], ['tones', toneCells]]) {
    const { cols, rows } = SHEETS[name];
    if (cells.length > cols * rows) throw new Error(`emoji atlas: ${cells.length} ${name} cells exceed ${cols} × ${rows}`);
  }
  const drawn = await draw({
    base: { ...SHEETS.base, cells: base.map((entry) => entry.native) },
    tones: { ...SHEETS.tones, cells: toneCells },
  });
  for (const [name, { file }] of Object.entries(SHEETS)) {
    writeFileSync(path.join(web, 'public', `${file}.png`), Buffer.from(drawn[name].x1, 'base64'));
    writeFileSync(path.join(web, 'public', `${file}@2x.png`), Buffer.from(drawn[name].x2, 'base64'));
  }
  const undrawn = { base: drawn.base.undrawn.length, tones: drawn.tones.undrawn.length };
  writeFileSync(INDEX, indexModule(hash, base, tones, undrawn));
  console.log(
    `emoji atlas: ${base.length} codes, ${toneCells.length} tone slots; undrawn: base ${undrawn.base}, tones ${undrawn.tones}`,
  );
}

await main();
