// The client's handle on the boot page's splash. Pages without the splash
// (the overlays, the sign-in page) simply have no global, and these do nothing.
import type { SplashExtra } from '../shell/boot/splash.ts';

export function showBootSplash(label: string, extra?: SplashExtra): void {
  window.__velmorSplash?.show(label, extra);
}

export function hideBootSplash(): void {
  window.__velmorSplash?.hide();
}
