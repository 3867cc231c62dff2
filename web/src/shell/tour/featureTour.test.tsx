// The first-run tour against a stubbed request layer: the language order, the steps and slides,
// and when it shows at all.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string, options?: { method?: string; body?: unknown }) => Promise<unknown>>() }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));
const toasts = vi.hoisted(() => ({ showErrorToast: vi.fn(), showSuccessToast: vi.fn() }));
vi.mock('../ui/toast.tsx', async (original) => ({ ...(await original<object>()), ...toasts }));

import { authState } from '../../core/auth/index.ts';
import { languagePackState, type LanguagePack } from '../../core/languagePacks/index.ts';
import { FeatureTour } from './FeatureTour.tsx';
import { browserLanguageCodes, languageOptions, tourSeenKey } from './tourRules.ts';

const pack = (pack_id: string, locale: string, extra: Partial<LanguagePack> = {}): LanguagePack => ({ pack_id, locale, locale_name: `${locale} pack`, ...extra });

describe('language options', () => {
  it('puts English first, keeps the best pack of each language and orders by the browser languages', () => {
    const packs = [
      pack('es-many', 'es', { download_count: 90, completion_percent: 100 }),
      pack('es-official', 'es-MX', { is_official: true, download_count: 1 }),
      pack('de-low', 'de', { download_count: 5, completion_percent: 40 }),
      pack('de-high', 'de-AT', { download_count: 5, completion_percent: 80 }),
      pack('fr', 'fr'),
      pack('xx', 'xx'),
      pack('en-extra', 'en-GB', { is_official: true }),
    ];
    const cases: [string, string[], string[]][] = [
      ['no browser preference: by English name', [], ['English', 'Français', 'Deutsch', 'Español', 'xx pack']],
      ['the browser order first, then the rest', browserLanguageCodes({ languages: ['es-ES', 'de', 'es', 'en-US'] }), ['Español', 'Deutsch', 'English', 'Français', 'xx pack']],
      ['one language only', browserLanguageCodes({ language: 'fr-CA' }), ['Français', 'English', 'Deutsch', 'Español', 'xx pack']],
    ];
    for (const [name, codes, natives] of cases) {
      expect(languageOptions(packs, codes).map((option) => option.native), name).toEqual(natives);
    }
    const chosen = Object.fromEntries(languageOptions(packs, []).map((option) => [option.code, option.pack?.pack_id ?? null]));
    expect(chosen).toEqual({ de: 'de-high', en: null, es: 'es-official', fr: 'fr', xx: 'xx' });
    expect(languageOptions(packs, []).find((option) => option.code === 'xx')).toMatchObject({ english: 'xx', native: 'xx pack' });
  });
});

type Route = [RegExp, (options?: { method?: string; body?: unknown }) => unknown];

function answer(routes: Route[]) {
  api.apiFetch.mockImplementation(async (url, options) => {
    const route = routes.find(([pattern]) => pattern.test(`${options?.method ?? 'GET'} ${url}`));
    if (!route) throw new Error(`unexpected ${options?.method ?? 'GET'} ${url}`);
    return route[1](options);
  });
}

const calls = (pattern: RegExp) => api.apiFetch.mock.calls.filter(([url, options]) => pattern.test(`${options?.method ?? 'GET'} ${url}`));
const servers = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ serverId: `s${i}`, name: `Server ${i}`, icon: null, memberCount: 1000 + i, blurb: `Blurb ${i}`, description: '', isMember: false }));
const dialog = () => screen.getByRole('dialog', { name: 'What makes Velmor special' });
const setLanguages = (languages: string[]) => Object.defineProperty(navigator, 'languages', { value: languages, configurable: true });

function show() {
  return render(
    <I18nProvider i18n={i18n}>
      <FeatureTour />
    </I18nProvider>,
  );
}

beforeAll(() => activateBaseLocale());
beforeEach(() => {
  api.apiFetch.mockReset();
  toasts.showErrorToast.mockReset();
  localStorage.clear();
  setLanguages(['en-US']);
  Object.assign(authState, { isAuthenticated: true, user: { id: 'u1', name: 'New', username: 'new' }, featureTourPending: true });
  Object.assign(languagePackState, { browsePacks: [], activePack: null, isLoading: false });
});
afterEach(() => {
  cleanup();
  Object.assign(authState, { isAuthenticated: false, user: null, featureTourPending: false });
});

const base: Route[] = [
  [/POST .*\/api\/onboarding\/auto-join$/, () => ({ success: true })],
  [/POST .*\/api\/auth\/complete-onboarding$/, () => ({ success: true })],
  [/GET .*\/api\/language-packs\/browse/, () => ({ packs: [pack('es1', 'es')] })],
];

describe('FeatureTour', () => {
  it('goes from English without a pack straight to the slides when nothing is suggested, changing no pack', async () => {
    answer([...base, [/GET .*\/api\/onboarding\/servers\?lang=en$/, () => ({ servers: [], interests: [] })]]);
    show();
    await within(dialog()).findByRole('button', { name: /^Español/ });
    // The arrow keys act only on the slides.
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(within(dialog()).getByRole('heading', { name: 'Pick your language' })).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole('button', { name: /^English/ }));
    await within(dialog()).findByText('Welcome aboard · 01/06');
    expect(calls(/language-packs\/(active|.*\/apply)/)).toEqual([]);
    expect(calls(/auto-join/)[0]![1]).toMatchObject({ body: { lang: 'en' } });

    // First slide: no Back, and the Left arrow keeps it.
    expect(within(dialog()).queryByRole('button', { name: 'Back' })).toBeNull();
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(within(dialog()).getByText('Welcome aboard · 01/06')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(within(dialog()).getByText('Welcome aboard · 02/06')).toBeTruthy();
    expect(within(dialog()).getByRole('button', { name: 'Back' })).toBeTruthy();
  });

  it('keeps the language step with the error when the pack cannot be applied, and marks the browser language suggested', async () => {
    setLanguages(['es-ES', 'en']);
    answer([...base, [/POST .*\/api\/language-packs\/es1\/apply$/, () => Promise.reject(new Error('Pack withdrawn'))]]);
    show();
    const spanish = await within(dialog()).findByRole('button', { name: /^Español/ });
    expect(spanish.textContent).toContain('Spanish · Suggested');
    // The browser's first language comes first.
    expect(within(dialog()).getAllByRole('button', { pressed: false }).map((button) => button.textContent)[0]).toContain('Español');
    fireEvent.click(spanish);
    await waitFor(() => expect(toasts.showErrorToast).toHaveBeenCalledWith('Pack withdrawn'));
    expect(within(dialog()).getByRole('heading', { name: 'Pick your language' })).toBeTruthy();
    expect(calls(/auto-join/)).toEqual([]);
  });

  it('lists 6 of 10 suggestions, re-asks by interest, and reports the completion after the last slide', async () => {
    answer([
      ...base,
      [/GET .*\/api\/onboarding\/servers\?lang=en$/, () => ({ servers: servers(10), interests: ['art', 'custom'] })],
      [/GET .*\/api\/onboarding\/servers\?lang=en&interests=art$/, () => ({ servers: [], interests: ['art'] })],
    ]);
    show();
    // Skip on the language step acts as the browser's language.
    fireEvent.click(await within(dialog()).findByRole('button', { name: 'Skip' }));
    await within(dialog()).findByRole('heading', { name: 'Find your people' });
    expect(within(dialog()).getAllByTestId('tour-server')).toHaveLength(6);
    const group = within(dialog()).getByRole('group', { name: 'What are you into?' });
    expect(within(group).getAllByRole('button').map((chip) => chip.textContent)).toEqual(['Art', 'custom']);
    fireEvent.click(within(group).getByRole('button', { name: 'Art' }));
    await within(dialog()).findByText('Nothing for that mix yet. Try fewer interests.');
    fireEvent.click(within(dialog()).getByRole('button', { name: /Continue/ }));
    for (let i = 0; i < 5; i++) fireEvent.click(within(dialog()).getByRole('button', { name: 'Next' }));
    fireEvent.click(within(dialog()).getByRole('button', { name: "Let's go" }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(authState.featureTourPending).toBe(false);
    expect(localStorage.getItem(tourSeenKey('u1'))).toBe('1');
    await waitFor(() => expect(calls(/complete-onboarding/)).toHaveLength(1));
  });

  it('shows nothing when the tour was done on this device, and posts the completion again', async () => {
    localStorage.setItem(tourSeenKey('u1'), '1');
    answer(base);
    show();
    await act(async () => {});
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(authState.featureTourPending).toBe(false);
    expect(calls(/complete-onboarding/)).toHaveLength(1);
  });
});
