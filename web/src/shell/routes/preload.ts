// Warms page modules and images before they are needed. Nothing here ever
// fails its caller: failures are logged as warnings and not remembered, so a
// later call tries again.
import { logger } from '../../core/logger.ts';
import { serverIconUrl } from '../ui/index.ts';
import { pageLoaders } from './pageModules.ts';

const log = logger('PreloadingStrategies');

export type AssetType = 'image' | 'font' | 'script' | 'style';

export interface AssetRecord {
  url: string;
  type: AssetType;
  priority?: 'high' | 'low' | 'auto';
  family?: string;
}

export interface RouteRecord {
  path: string;
  component: () => Promise<unknown>;
}

/** Assets preloaded at start, by kind (none in this client). */
export const CRITICAL_RESOURCES: { fonts: AssetRecord[]; images: AssetRecord[] } = { fonts: [], images: [] };

const FAILURE_NAME: Record<AssetType, string> = { image: 'Image', font: 'Font', script: 'Script', style: 'Stylesheet' };

function loadLink(record: AssetRecord): Promise<void> {
  return new Promise((resolve, reject) => {
    const link = document.createElement('link');
    const fail = () => reject(new Error(`${FAILURE_NAME[record.type]} preload failed: ${record.url}`));
    switch (record.type) {
      case 'image':
        link.rel = 'preload';
        link.as = 'image';
        link.setAttribute('fetchpriority', record.priority ?? 'low');
        break;
      case 'font':
        link.rel = 'preload';
        link.as = 'font';
        link.type = 'font/woff2';
        link.crossOrigin = 'anonymous';
        break;
      case 'script':
        link.rel = 'modulepreload';
        link.setAttribute('fetchpriority', record.priority ?? 'low');
        break;
      case 'style':
        link.rel = 'preload';
        link.as = 'style';
        link.setAttribute('fetchpriority', record.priority ?? 'high');
        break;
    }
    link.href = record.url;
    link.onload = () => {
      if (record.type === 'style') link.rel = 'stylesheet';
      if (record.type === 'font' && record.family) {
        const face = document.createElement('style');
        face.textContent = `@font-face{font-family:${JSON.stringify(record.family)};src:url(${JSON.stringify(record.url)}) format("woff2");font-display:swap}`;
        document.head.appendChild(face);
      }
      resolve();
    };
    link.onerror = fail;
    document.head.appendChild(link);
  });
}

export interface UserLike {
  avatarUrl?: string | null;
}

export interface ServerAssetLike {
  icon?: string | null;
  iconUrl?: string | null;
}

function createPreloadManager() {
  const preloadedResources = new Set<string>();
  return {
    preloadedResources,
    async preloadRouteComponents(records: readonly RouteRecord[]): Promise<void> {
      await Promise.allSettled(
        records
          .filter((record) => !preloadedResources.has(record.path))
          .map(async (record) => {
            try {
              await record.component();
              preloadedResources.add(record.path);
            } catch (error) {
              log.warn(`Failed to preload route ${record.path}:`, error);
            }
          }),
      );
    },
    async preloadCriticalAssets(records: readonly AssetRecord[]): Promise<void> {
      await Promise.allSettled(
        records
          .filter((record) => !preloadedResources.has(record.url))
          .map(async (record) => {
            try {
              await loadLink(record);
              preloadedResources.add(record.url);
            } catch (error) {
              log.warn(`Failed to preload ${record.type} ${record.url}:`, error);
            }
          }),
      );
    },
    async preloadUserAssets(users: readonly UserLike[], servers: readonly ServerAssetLike[]): Promise<void> {
      const urls = new Set<string>();
      for (const user of users) if (user.avatarUrl) urls.add(user.avatarUrl);
      for (const server of servers) {
        const url = serverIconUrl(server);
        if (url) urls.add(url);
      }
      const records = [...urls].filter((url) => !preloadedResources.has(url)).map((url) => ({ url, type: 'image' as const, priority: 'low' as const }));
      await this.preloadCriticalAssets(records);
    },
  };
}

export const preloadManager = createPreloadManager();

const IDLE_TIMEOUT_MS = 5000;
const NO_IDLE_DELAY_MS = 3000;

function whenIdle(run: () => void): void {
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS });
  else setTimeout(run, NO_IDLE_DELAY_MS);
}

/**
 * The server page's modules, fetched and run as soon as a user is signed in:
 * the rail is what a signed-in user opens first, and its page is the largest
 * piece of the client, so the first server opens without waiting for it.
 */
export function preloadServerPage(): Promise<void> {
  return preloadManager.preloadRouteComponents([{ path: '/servers', component: pageLoaders.ServerPage }]);
}

/** Preloads the critical assets and, by the current path, the page the user is likely to open next. */
export async function initializeCriticalPreloading(): Promise<void> {
  await preloadManager.preloadCriticalAssets([...CRITICAL_RESOURCES.fonts, ...CRITICAL_RESOURCES.images]);
  const path = window.location.pathname;
  if (path === '/login' || path === '/register') {
    whenIdle(() => void preloadManager.preloadRouteComponents([{ path: '/dashboard', component: pageLoaders.Dashboard }]));
  } else if (path === '/dashboard') {
    whenIdle(() => void preloadManager.preloadRouteComponents([{ path: '/servers', component: pageLoaders.ServerPage }]));
  }
}
