// The home and the first-run tour inside the desktop engine (Qt WebEngine) under Xvfb: the tour's
// language step and first slide, then the wide home, each saved as a screenshot for a person to
// look at in test-results/.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

const TOUR = `[data-testid=feature-tour] [role=dialog]`;

if (!HAVE_DESKTOP_BINARY) console.log(`[home.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('home and first-run tour in the desktop program', () => {
  let user: TestAccount;

  const desktop = desktopSuite('home.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      user = await api.registerAccount('deskhome');
      await api.call('POST', '/create_server', { name: 'Night Market' }, user.token);
      // The tour is due again, as for a new account.
      await api.call('POST', '/api/dev/accounts/feature-tour', { email: user.email });
    },
  });

  const { until, signIn, go, shootApp: shoot } = desktop;
  const press = (scope: string, text: string) =>
    until(
      `"${text}"`,
      `(() => { const e = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((e) => e.textContent.trim().startsWith(${JSON.stringify(text)})); if (!e || e.disabled) return false; e.click(); return true; })()`,
    );

  it('draws the tour and the wide home', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(user.email);
    await go(`/dashboard`);
    await until('the language step', `!!document.querySelector(${JSON.stringify(TOUR)}) && document.querySelector(${JSON.stringify(TOUR)}).textContent.includes('Pick your language')`, 30_000);
    await shoot('desktop-feature-tour-language.png');

    // No starter server and nothing suggested here: English goes straight to the slides.
    await press(TOUR, 'English');
    await until('the first slide', `document.querySelector(${JSON.stringify(TOUR)})?.textContent.includes('01/06')`);
    await until('the slide picture', `[...document.querySelectorAll(${JSON.stringify(`${TOUR} img`)})].some((img) => img.complete && img.naturalWidth > 0)`);
    await shoot('desktop-feature-tour-slide.png');
    await press(TOUR, 'Skip');
    await until('the tour gone', `!document.querySelector('[data-testid=feature-tour]')`);

    await until('the wide home', `!!document.querySelector('[data-testid=home-wide]') && document.querySelector('[data-testid=home-subline]')?.textContent === "You're all caught up."`, 30_000);
    await until('the hero', `document.querySelector('[data-edit-region=homeHero]')?.textContent.includes('Night Market')`);
    await shoot('desktop-home.png');
    expect(desktop.program.log()).not.toMatch(/Uncaught/);
  });
});
