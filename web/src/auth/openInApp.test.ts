import { describe, expect, it } from 'vitest';
import { buildSettings } from '../core/buildSettings.ts';
import { deviceKind, dismissedAt, openAddress, storeAddress } from './openInApp.ts';

const HOUR = 3_600_000;
const NOW = Date.UTC(2026, 0, 10, 12);

describe('open-in-app banner', () => {
  it.each([
    ['dismissed 23 hours ago', String(NOW - 23 * HOUR), true],
    ['dismissed 25 hours ago', String(NOW - 25 * HOUR), false],
    ['never dismissed', null, false],
    ['an unreadable time', 'soon', false],
  ])('%s', (_name, stored, hidden) => {
    expect(dismissedAt(stored, NOW)).toBe(hidden);
  });

  it.each([
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8)', 'android'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', 'ios'],
    ['Mozilla/5.0 (X11; Linux x86_64) Chrome/120', 'desktop'],
  ] as const)('%s is %s', (agent, kind) => {
    expect(deviceKind(agent)).toBe(kind);
  });

  it('opens the app address, through an intent on Android, and links the store of the device', () => {
    expect(openAddress('desktop', '//invite/abc')).toBe('velmor://invite/abc');
    expect(openAddress('android', '/invite/abc')).toBe(
      `intent://invite/abc#Intent;scheme=velmor;package=${buildSettings.androidPackage};S.browser_fallback_url=${encodeURIComponent(buildSettings.playStoreUrl)};end`,
    );
    expect(storeAddress('ios')).toBe(buildSettings.appStoreUrl);
    expect(storeAddress('desktop', 'http://127.0.0.1:4500/get')).toBe('http://127.0.0.1:4500/get');
  });
});
