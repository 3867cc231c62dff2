// The product's mark: the logo glyph on an amber rounded square.

/** The logo glyph on a 100-unit square whose baseline is y = 0 (it extends upwards). */
export const logoGlyphPath = 'M10 -90H32L50 -33L68 -90H90L61 -10H39Z';

export function BrandMark({ size = 40 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 200 200" aria-hidden="true" className="brand-mark">
      <rect width="200" height="200" rx="56" fill="var(--amber)" />
      <path d={logoGlyphPath} fill="var(--amber-ink)" transform="translate(40 160) scale(1.2)" />
    </svg>
  );
}
