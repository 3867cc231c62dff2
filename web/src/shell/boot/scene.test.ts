import { describe, expect, it } from 'vitest';
import { cableLength, paintScene } from './scene.ts';

function paint(options = { animate: false, intro: true, land: 850 }) {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  paintScene(svg, options);
  return svg;
}

describe('splash painting', () => {
  it('paints the same picture every time', () => {
    expect(paint().innerHTML).toBe(paint().innerHTML);
  });

  it('freezes the signal part-way down the cable when nothing can animate', () => {
    const signal = paint().querySelector('.bs-signal')!;
    expect(Number(signal.getAttribute('stroke-dashoffset'))).toBeCloseTo(-0.6 * cableLength(), 0);
  });
});
