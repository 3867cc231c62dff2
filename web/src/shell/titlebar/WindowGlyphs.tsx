// The window buttons' glyphs: the system's icon font on Windows, thin line
// drawings elsewhere.
import type { Platform } from './frameColor.ts';

export type WindowGlyph = 'minimize' | 'maximize' | 'restore' | 'close';

const FONT_GLYPHS: Record<WindowGlyph, string> = {
  minimize: '\uE921',
  maximize: '\uE922',
  restore: '\uE923',
  close: '\uE8BB',
};

export function WindowGlyphIcon({ glyph, platform }: { glyph: WindowGlyph; platform: Platform }) {
  if (platform === 'windows') {
    return (
      <span aria-hidden="true" style={{ fontFamily: "'Segoe Fluent Icons', 'Segoe MDL2 Assets'", fontSize: 10 }}>
        {FONT_GLYPHS[glyph]}
      </span>
    );
  }
  const stroke = { stroke: 'currentColor', strokeWidth: 1, fill: 'none' } as const;
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true" shapeRendering={glyph === 'close' ? undefined : 'crispEdges'}>
      {glyph === 'minimize' && <path d="M0 5.5H10" {...stroke} />}
      {glyph === 'maximize' && <rect x="0.5" y="0.5" width="9" height="9" {...stroke} />}
      {glyph === 'restore' && (
        <>
          <rect x="0.5" y="2.5" width="7" height="7" {...stroke} />
          <path d="M2.5 2.5V0.5H9.5V7.5H7.5" {...stroke} />
        </>
      )}
      {glyph === 'close' && <path d="M0 0L10 10M10 0L0 10" {...stroke} />}
    </svg>
  );
}
