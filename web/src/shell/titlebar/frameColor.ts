// Keeps the window frame's colour equal to the title bar's on Windows, where
// the system draws a border around the frameless window. Other platforms draw
// none, so nothing is sent there.

export type Platform = 'mac' | 'windows' | 'linux';

/** The platform from the browser's platform name. */
export function platformFromName(name: string): Platform {
  if (/mac/i.test(name)) return 'mac';
  if (/win/i.test(name)) return 'windows';
  return 'linux';
}

export const PLATFORM: Platform = platformFromName(typeof navigator === 'undefined' ? '' : navigator.platform ?? '');

/**
 * "#rrggbb" from a computed colour text ("rgb(…)", "rgba(…)" or the
 * "color(srgb …)" form, whose channels are fractions); null with fewer than
 * three numbers.
 */
export function hexFromComputedColor(text: string): string | null {
  const numbers = text.match(/-?\d*\.?\d+(?:e[-+]?\d+)?/gi);
  if (!numbers || numbers.length < 3) return null;
  const scale = text.trim().startsWith('color(') ? 255 : 1;
  const hex = numbers.slice(0, 3).map((n) => {
    const value = Math.min(255, Math.max(0, Math.round(Number(n) * scale)));
    return value.toString(16).padStart(2, '0');
  });
  return `#${hex.join('')}`;
}

/** The computed colour of a CSS colour expression, read through a hidden probe element. */
export function readCssColor(expression: string): string {
  const probe = document.createElement('div');
  probe.style.cssText = `position:absolute;visibility:hidden;pointer-events:none;width:0;height:0;color:${expression}`;
  document.body.appendChild(probe);
  try {
    return getComputedStyle(probe).color;
  } finally {
    probe.remove();
  }
}

/**
 * Sends the frame colour when it changed since the last one sent. On other
 * platforms than Windows `sync` does nothing.
 */
export function createFrameColorSync(platform: Platform, readColor: () => string, send: (color: string) => Promise<unknown>) {
  let last: string | null = null;
  return {
    sync(): void {
      if (platform !== 'windows') return;
      const color = hexFromComputedColor(readColor());
      if (!color || color === last) return;
      last = color;
      send(color).catch(() => {});
    },
  };
}
