import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { I18nProvider } from '@lingui/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { authState, type User } from '../../core/auth/index.ts';
import { friendState } from '../../core/friends/index.ts';
import type { DmConversation } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { DmSidebar, unreadBadgeText } from './DmSidebar.tsx';

activateBaseLocale();

const NOW = Date.parse('2026-03-02T12:00:00Z');
const conversation = (id: string, name: string, minutesAgo: number, authorId: string, text: string) =>
  ({
    id,
    otherUserId: id,
    otherUser: { id, name, username: name.toLowerCase() },
    lastMessageAt: new Date(NOW - minutesAgo * 60_000).toISOString(),
    lastMessageContent: text,
    lastMessageAuthorId: authorId,
  }) as DmConversation;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
  authState.user = { id: 'me', name: 'Me' } as User;
  serverStoreState.dmUnreadCounts = { u2: 12 };
  serverStoreState.readStatesHydrated = true;
  serverStoreState.lastReadAt = {};
  friendState.conversationsLoading = false;
  friendState.conversations = [conversation('u1', 'Ann', 90, 'me', 'see you'), conversation('u2', 'Ben', 5, 'u2', 'ping')];
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  authState.user = null;
  friendState.conversations = [];
});

describe('direct-message sidebar', () => {
  it('shows the age and "You:" for a conversation the user wrote last, and an unread badge for the other', () => {
    render(
      <I18nProvider i18n={i18n}>
        <QueryClientProvider client={new QueryClient()}>
          <MemoryRouter initialEntries={['/dm/ben']}>
            <DmSidebar />
          </MemoryRouter>
        </QueryClientProvider>
      </I18nProvider>,
    );
    const [ann, ben] = screen.getAllByTestId('dm-row');
    expect(ann.textContent).toContain('1h');
    expect(ann.textContent).toContain('You: see you');
    expect(ann.querySelector('[data-testid=dm-unread-badge]')).toBeNull();
    expect(ben.querySelector('[data-testid=dm-unread-badge]')?.textContent).toBe('9+');
    expect(ben.textContent).not.toContain('5m');
    expect(ben.getAttribute('aria-current')).toBe('page');
    expect(screen.getByPlaceholderText('Find or start a conversation').className).toBe('dm-find-input');
  });

  it.each([
    [0, null],
    [9, '9'],
    [10, '9+'],
  ])('a count of %s reads %s', (count, text) => {
    expect(unreadBadgeText(count)).toBe(text);
  });
});
