// The palettes' text contrast as a figure: the pairs of text token and
// surface under 4.5:1, over every palette (reported, never failing); and the
// time the whole table takes to compute.
import { bench, describe } from 'vitest';
import { CONTRAST_PALETTES, contrastFigure, contrastShortfalls, paletteContrast } from './contrast.ts';

console.log(contrastFigure(contrastShortfalls()));

describe('contrast', () => {
  bench('every pair of every palette', () => {
    for (const palette of CONTRAST_PALETTES) paletteContrast(palette);
  });
});
