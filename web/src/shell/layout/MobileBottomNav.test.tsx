import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { activeBottomTab, bottomBadgeText, MobileBottomNav } from './MobileBottomNav.tsx';

activateBaseLocale();
afterEach(cleanup);

describe('bottom navigation', () => {
  it.each([
    ['/dashboard', '', 'chats'],
    ['/dashboard', '?view=friends', 'friends'],
    ['/dashboard', '?view=discover', null],
    ['/settings', '', 'settings'],
    ['/settings/profile/edit', '', 'settings'],
    ['/settingsx', '', null],
    ['/notifications', '', null],
  ])('%s%s makes %s current', (path, search, tab) => {
    expect(activeBottomTab(path, search)).toBe(tab);
  });

  it.each([
    [0, null],
    [-1, null],
    [1, '1'],
    [9, '9'],
    [10, '9+'],
    [250, '9+'],
  ])('a count of %s shows %s', (count, text) => {
    expect(bottomBadgeText(count)).toBe(text);
  });

  it('names the bar, marks the current tab and labels the badges', () => {
    render(
      <I18nProvider i18n={i18n}>
        <MemoryRouter initialEntries={['/dashboard?view=friends']}>
          <MobileBottomNav dmUnread={10} pendingRequests={0} />
        </MemoryRouter>
      </I18nProvider>,
    );
    const nav = screen.getByRole('navigation', { name: 'Main' });
    expect(nav).toBeTruthy();
    expect(screen.getByRole('link', { name: /Friends/ }).getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('link', { name: /Chats/ }).getAttribute('aria-current')).toBeNull();
    expect(screen.getByLabelText('10 unread').textContent).toBe('9+');
    expect(screen.queryByTestId('bottom-nav-badge-friends')).toBeNull();
    expect(screen.getByRole('link', { name: /Settings/ }).getAttribute('href')).toBe('/settings');
  });
});
