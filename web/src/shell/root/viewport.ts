// Viewport upkeep of the root: a fixed-scale viewport, the app height that
// mobile browsers report correctly, and --vh from the window's inner height.
import { useEffect } from 'react';

const VIEWPORT = 'width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover';

export function useViewport(): void {
  useEffect(() => {
    let meta = document.querySelector<HTMLMetaElement>('meta[name="viewport"]');
    if (!meta) {
      meta = document.createElement('meta');
      meta.name = 'viewport';
      document.head.appendChild(meta);
    }
    meta.content = VIEWPORT;

    const style = document.createElement('style');
    const fill = CSS.supports?.('-webkit-touch-callout', 'none') ? '-webkit-fill-available' : '100vh';
    style.textContent = `:root{--app-height:${fill}}`;
    document.head.appendChild(style);

    const setVh = () => document.documentElement.style.setProperty('--vh', `${window.innerHeight / 100}px`);
    setVh();
    window.addEventListener('resize', setVh);
    window.addEventListener('orientationchange', setVh);
    window.visualViewport?.addEventListener('resize', setVh);
    return () => {
      style.remove();
      window.removeEventListener('resize', setVh);
      window.removeEventListener('orientationchange', setVh);
      window.visualViewport?.removeEventListener('resize', setVh);
    };
  }, []);
}
