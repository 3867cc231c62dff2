// The emoji picker per keystroke: the search over the whole standard
// catalogue plus 500 custom emoji and the rows built from the result, for
// each prefix of a few typed words. Prints the median time of one keystroke;
// nothing here fails on a slow machine.
import { afterAll, bench, describe } from 'vitest';
import { buildRows, buildSections, searchSections } from './pickerItems.ts';

const GOAL_MS = 4;
const CUSTOM = 500;
const WORDS = ['smile', 'cat', 'party_blob', 'heart', 'flag'];
const KEYSTROKES = WORDS.flatMap((word) => Array.from({ length: word.length }, (_, i) => word.slice(0, i + 1)));

const sections = buildSections({
  personal: Array.from({ length: 20 }, (_, i) => ({ id: `p${i}`, name: `mine_${i}`, url: `/p/${i}.png` })),
  avatarUrl: '',
  userName: 'ann',
  personalAddLink: false,
  servers: Array.from({ length: 10 }, (_, s) => ({
    id: `s${s}`,
    name: `Server ${s}`,
    emojis: Array.from({ length: (CUSTOM - 20) / 10 }, (_, i) => ({ id: `s${s}e${i}`, name: `party_blob_${s}_${i}`, url: `/e/${s}/${i}.png` })),
  })),
  currentServerId: 's0',
  recentKeys: [],
});

const times: number[] = [];
const empty = new Set<string>();

afterAll(() => {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] ?? 0;
  console.log(`[bench] emoji search: median ${median.toFixed(2)} ms (goal < ${GOAL_MS} ms) over ${KEYSTROKES.length} keystrokes, ${sorted.length} samples`);
});

describe('emoji picker', () => {
  bench('search and rows, per keystroke', () => {
    for (const query of KEYSTROKES) {
      const start = performance.now();
      buildRows(searchSections(sections, query), empty, empty);
      times.push(performance.now() - start);
    }
  });
});
