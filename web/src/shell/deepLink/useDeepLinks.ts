// Routes the deep links the desktop host delivers: the ones the program was
// started with (asked once at mount) and the ones handed over later by a
// second launch. Each link is routed once per mount; in a plain browser the
// hook does nothing.
import { useEffect, useRef } from 'react';
import { logger } from '../../core/logger.ts';
import { IS_WEB } from '../desktop.ts';
import { routeForDeepLink } from './deepLinkRoute.ts';

const log = logger('DeepLink');

/** Routes the first link of a delivered list, unless it was routed before. */
export function handleDeepLinks(urls: readonly string[] | null | undefined, handled: Set<string>, navigate: (route: string) => void): void {
  const url = urls?.[0];
  if (!url) return;
  let result;
  try {
    result = routeForDeepLink(url);
  } catch (error) {
    log.error('Failed to parse deep-link URL:', url, error);
    return;
  }
  if (result.unknownHost !== undefined) log.warn(`Unknown deep-link host: ${result.unknownHost}`);
  if (handled.has(url)) return;
  handled.add(url);
  log.info(`Deep link → ${result.route}`);
  navigate(result.route);
}

export function useDeepLinks(navigate: (route: string) => void): void {
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  });

  useEffect(() => {
    if (IS_WEB) return;
    let alive = true;
    let stop: (() => void) | null = null;
    const handled = new Set<string>();
    const handle = (urls: string[] | null) => handleDeepLinks(urls, handled, (route) => navigateRef.current(route));
    void (async () => {
      try {
        const plugin = await import('./deepLinkPlugin.ts');
        if (!alive) return;
        const current = await plugin.getCurrent();
        if (!alive) return;
        handle(current);
        const unlisten = await plugin.onOpenUrl(handle);
        if (!alive) unlisten();
        else stop = unlisten;
      } catch (error) {
        log.error('Deep-link init failed:', error);
      }
    })();
    return () => {
      alive = false;
      stop?.();
    };
  }, []);
}
