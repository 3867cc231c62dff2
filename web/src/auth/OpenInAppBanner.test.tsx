import { act, cleanup, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { OpenInAppBanner } from './OpenInAppBanner.tsx';
import { DISMISS_KEY } from './openInApp.ts';

const HOUR = 3_600_000;
const frames = () => [...document.querySelectorAll<HTMLIFrameElement>('iframe[data-open-in-app]')].map((frame) => frame.getAttribute('src'));
const show = () => render(<I18nProvider i18n={i18n}><OpenInAppBanner deepPath="/invite/AbC" /></I18nProvider>);

beforeAll(() => activateBaseLocale());
beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(Date.UTC(2026, 0, 10, 12));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('open-in-app banner', () => {
  it('tries the app once through a hidden frame it removes after 2 s, and a dismissal hides it for a day', () => {
    show();
    expect(screen.getByRole('region', { name: 'Open in Velmor desktop app' })).toBeTruthy();
    expect(frames()).toEqual(['velmor://invite/AbC']);
    act(() => void vi.advanceTimersByTime(2000));
    expect(frames()).toEqual([]);
    act(() => screen.getByRole('button', { name: 'Continue in browser' }).click());
    expect(screen.queryByRole('region')).toBeNull();
    expect(localStorage.getItem(DISMISS_KEY)).toBe(String(Date.now()));
  });

  it.each([
    [23, false],
    [25, true],
  ])('after a dismissal %i hours ago shows: %s', (hours, shown) => {
    localStorage.setItem(DISMISS_KEY, String(Date.now() - hours * HOUR));
    show();
    expect(screen.queryByRole('region') !== null).toBe(shown);
    expect(frames()).toEqual(shown ? ['velmor://invite/AbC'] : []);
  });
});
