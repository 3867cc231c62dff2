// The tint of a server's banner header when it has no banner image: the
// dominant colour of its icon mixed into the sidebar colour. The mix is
// computed here rather than with color-mix() over custom properties, which
// the desktop engine does not support.
import { useEffect, useMemo, useState } from 'react';
import { evaluateColor, formatColor, mix, type Rgba } from '../../shell/styles/color.ts';

const SIZE = 32;
const MIN_WEIGHT = 2;

/** The dominant colour of RGBA pixel data as "rgb(r, g, b)", or null when no bucket is heavy enough. */
export function dominantColorOfPixels(data: ArrayLike<number>): string | null {
  const buckets = Array.from({ length: 12 }, () => ({ weight: 0, r: 0, g: 0, b: 0 }));
  for (let i = 0; i + 3 < data.length; i += 4) {
    const r = data[i];
    const g = data[i + 1];
    const b = data[i + 2];
    if (data[i + 3] < 128) continue;
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    const v = max / 255;
    const s = max === 0 ? 0 : (max - min) / max;
    if (v < 0.18 || s < 0.25) continue;
    const delta = max - min;
    let hue: number;
    if (max === r) hue = 60 * (((g - b) / delta) % 6);
    else if (max === g) hue = 60 * ((b - r) / delta + 2);
    else hue = 60 * ((r - g) / delta + 4);
    hue = ((hue % 360) + 360) % 360;
    const bucket = buckets[Math.min(11, Math.floor(hue / 30))];
    const weight = s * s * v;
    bucket.weight += weight;
    bucket.r += weight * r;
    bucket.g += weight * g;
    bucket.b += weight * b;
  }
  const best = buckets.reduce((a, b) => (b.weight > a.weight ? b : a));
  if (best.weight < MIN_WEIGHT) return null;
  return `rgb(${Math.round(best.r / best.weight)}, ${Math.round(best.g / best.weight)}, ${Math.round(best.b / best.weight)})`;
}

/** Whether an icon address may be read: absolute web addresses and paths of this origin. */
export function readableIcon(url: string | null | undefined): url is string {
  return !!url && (/^https?:\/\//i.test(url) || url.startsWith('/'));
}

const cache = new Map<string, string | null>();
const pending = new Map<string, Promise<string | null>>();

export function dominantColor(url: string): Promise<string | null> {
  if (cache.has(url)) return Promise.resolve(cache.get(url)!);
  const running = pending.get(url);
  if (running) return running;
  const work = new Promise<string | null>((resolve) => {
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.onload = () => {
      try {
        const canvas = document.createElement('canvas');
        canvas.width = SIZE;
        canvas.height = SIZE;
        const context = canvas.getContext('2d');
        if (!context) return resolve(null);
        context.drawImage(image, 0, 0, SIZE, SIZE);
        resolve(dominantColorOfPixels(context.getImageData(0, 0, SIZE, SIZE).data));
      } catch {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = url;
  }).then((color) => {
    cache.set(url, color);
    pending.delete(url);
    return color;
  });
  pending.set(url, work);
  return work;
}

/** The colour 22 % of the way from the sidebar colour to `color`, as a literal. */
export function bannerTint(color: string, sidebar: string): string | null {
  try {
    const lookup = (name: string) => {
      const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
      return value || undefined;
    };
    const side: Rgba = evaluateColor(sidebar, lookup);
    return formatColor(mix('srgb', evaluateColor(color), 22, side, null));
  } catch {
    return null;
  }
}

export type BannerSource = 'server' | 'icon-tint' | 'plate';

/** A number that changes whenever the theme on the root element may have changed the sidebar colour. */
function useThemeVersion(enabled: boolean): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    if (!enabled || typeof MutationObserver === 'undefined') return;
    const observer = new MutationObserver(() => setVersion((value) => value + 1));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme', 'style', 'class'] });
    return () => observer.disconnect();
  }, [enabled]);
  return version;
}

/** The banner header's look: its source and, for a tint, the colour (following the theme). */
export function useBannerLook(bannerUrl: string | null | undefined, iconUrl: string | null | undefined): { source: BannerSource; tint: string | null } {
  const wanted = !bannerUrl && readableIcon(iconUrl) ? iconUrl : null;
  const [found, setFound] = useState<{ url: string; color: string | null } | null>(null);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    void dominantColor(wanted).then((color) => {
      if (live) setFound({ url: wanted, color });
    });
    return () => {
      live = false;
    };
  }, [wanted]);
  const color = !bannerUrl && wanted && found?.url === wanted ? found.color : null;
  const theme = useThemeVersion(color !== null);
  const tint = useMemo(() => (color ? bannerTint(color, 'var(--bg-side)') : null), [color, theme]); // eslint-disable-line react-hooks/exhaustive-deps
  if (bannerUrl) return { source: 'server', tint: null };
  return tint ? { source: 'icon-tint', tint } : { source: 'plate', tint: null };
}
