// Renders a page of the client for a component test: the message catalog, a
// router at a given address (with navigation state) and the toast host, plus
// a probe that shows where the page navigated to.
import type { ReactNode } from 'react';
import { render } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';

/** Shows the current address and navigation state, for assertions on navigation. */
export function LocationProbe() {
  const location = useLocation();
  return (
    <output data-testid="location" data-state={JSON.stringify(location.state ?? null)}>
      {location.pathname + location.search}
    </output>
  );
}

export interface PageAt {
  path: string;
  element: ReactNode;
}

/** Renders `pages` (route pattern to element) at `address`; every other address renders only the probe. */
export function renderPage(address: string, pages: PageAt[], state?: unknown) {
  activateBaseLocale();
  const { pathname, search, hash } = new URL(address, 'http://client.test');
  return render(
    <I18nProvider i18n={i18n}>
      <MemoryRouter initialEntries={[{ pathname, search, hash, state }]}>
        <Routes>
          {pages.map(({ path, element }) => (
            <Route key={path} path={path} element={element} />
          ))}
          <Route path="*" element={null} />
        </Routes>
        <LocationProbe />
      </MemoryRouter>
    </I18nProvider>,
  );
}
