// The dashboard's views against a stubbed request layer: the wide home's greeting, subline, hero
// and reputation region, the friends page's search, and the narrow chat list with its overlay and
// conversation menu.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string, options?: { method?: string; body?: unknown }) => Promise<unknown>>() }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));
const toasts = vi.hoisted(() => ({ showErrorToast: vi.fn(), showSuccessToast: vi.fn() }));
vi.mock('../../shell/ui/toast.tsx', async (original) => ({ ...(await original<object>()), ...toasts }));

import { authState } from '../../core/auth/index.ts';
import { activeDmState } from '../../core/dms/index.ts';
import { friendState, type Friend } from '../../core/friends/index.ts';
import { mojoState } from '../../core/mojo/index.ts';
import type { Channel, DmConversation, FriendRequest, Server } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { voiceState } from '../../voice/index.ts';
import { Dashboard } from './Dashboard.tsx';

const friend = (id: string, name: string): Friend => ({ id: `f-${id}`, userId: 'me', friendId: id, otherUserId: id, details: { name, username: name.toLowerCase() } });
const request = (id: string, name: string) => ({ id: `r-${id}`, senderId: id, receiverId: 'me', senderDetails: { name, username: name.toLowerCase(), avatarUrl: '' } }) as FriendRequest;
const conversation = (id: string, name: string): DmConversation => ({ id, otherUserId: id, otherUser: { id, name, username: name.toLowerCase() }, lastMessageContent: `hi from ${name}` });

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

function show(path: string) {
  return render(
    <I18nProvider i18n={i18n}>
      <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/dashboard" element={<Dashboard />} />
            <Route path="/dm/:id" element={<Dashboard />} />
            <Route path="*" element={null} />
          </Routes>
          <Where />
        </MemoryRouter>
      </QueryClientProvider>
    </I18nProvider>,
  );
}

const where = () => screen.getByTestId('where').textContent;

function narrowScreen(narrow: boolean) {
  window.matchMedia = ((query: string) => ({ matches: narrow && query.includes('max-width'), addEventListener() {}, removeEventListener() {} })) as never;
}

beforeAll(() => activateBaseLocale());
beforeEach(() => {
  narrowScreen(false);
  api.apiFetch.mockReset();
  api.apiFetch.mockImplementation(async (url: string) => {
    if (url.includes('/friends/search')) return { success: true, users: [{ id: 'me', name: 'Me', username: 'me' }, { id: 'ann', name: 'Ann', username: 'ann' }], total: 2 };
    // The lists stay as each case sets them: their requests never answer.
    if (url.includes('/friends') || url.includes('conversations')) return new Promise(() => {});
    return { success: true };
  });
  Object.assign(authState, { isAuthenticated: true, user: { id: 'me', name: 'Robin', username: 'robin' } });
  Object.assign(friendState, { friends: [], pendingRequests: [], sentRequests: [], blockedUsers: [], conversations: [], conversationsLoading: false });
  Object.assign(mojoState, { loaded: true, loading: false, total: 12.5, earned: [], levels: [], rules: [], dailyCap: 20, dailyEarned: 12, dismissed: false });
  serverStoreState.servers = [];
  serverStoreState.serverChannels = {};
  voiceState.voiceStates = {};
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('wide home', () => {
  it('greets by the hour and offers the waiting requests as a link to the pending tab', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 12, 4, 59));
    friendState.pendingRequests = [request('p1', 'Pia'), request('p2', 'Quin')];
    show('/dashboard');
    expect(await screen.findByRole('heading', { name: 'Late night, Robin' })).toBeTruthy();
    expect(screen.getByTestId('home-subline').textContent).toBe('You have 2 friend requests.');
    fireEvent.click(within(screen.getByTestId('home-subline')).getByRole('button', { name: '2 friend requests' }));
    expect(where()).toBe('/dashboard?view=friends&tab=pending');
  });

  it('names the streamer and the other friends in the spotlight channel', async () => {
    friendState.friends = [friend('s', 'Sam'), friend('a', 'Ann'), friend('b', 'Bo')];
    serverStoreState.servers = [{ id: 'g', name: 'Guild' } as Server];
    serverStoreState.serverChannels = { g: [{ id: 'v', name: 'Lobby', type: 'voice' } as Channel] };
    voiceState.voiceStates = { g: { v: { s: { userId: 's', selfStream: true }, a: { userId: 'a' }, b: { userId: 'b' } } } };
    show('/dashboard');
    const hero = await screen.findByRole('region', { name: 'Live now: Lobby' });
    expect(hero.textContent).toContain('Sam is streaming. Ann and Bo are in voice.');
    expect(within(hero).getByRole('button', { name: 'Join voice' })).toBeTruthy();
    expect(within(hero).getByRole('button', { name: 'Watch stream' })).toBeTruthy();
    expect(hero.textContent).toContain('3 friends here');
  });

  it('draws the reputation track, the cards and the firsts already done', async () => {
    mojoState.earned = ['first_dm_sent', 'first_friend'];
    mojoState.rules = [
      { key: 'first_dm_sent', points: 25 },
      { key: 'first_friend', points: 25 },
      { key: 'reaction_received_daily', points: 5 },
    ];
    show('/dashboard');
    expect((await screen.findByTestId('mojo-marker')).style.left).toBe('5.56%');
    const cards = screen.getAllByTestId('home-card');
    expect(cards.map((card) => card.querySelector('h4')!.textContent)).toEqual([
      'Hop into a voice channel',
      'React to a message',
      'Post in a server channel',
      'Get a reaction',
    ]);
    const dots = cards[3]!.querySelectorAll('[data-filled]');
    expect([dots.length, cards[3]!.querySelectorAll('[data-filled=true]').length]).toEqual([4, 2]);
    expect(cards[3]!.textContent).toContain('12 / 20 today');
    expect(screen.getByText(/2 of 6 firsts done\./)).toBeTruthy();
    expect(screen.getByRole('region', { name: 'Your Mojo' }).closest('[data-edit-row=home]')).toBeTruthy();
  });
});

describe('friends page', () => {
  it('searches 350 ms after the second character and leaves out the user and friends', async () => {
    vi.useFakeTimers();
    friendState.friends = [friend('ann', 'Ann')];
    show('/dashboard?view=friends&tab=search');
    await act(async () => {});
    const field = screen.getByRole('textbox', { name: 'Enter a username' });
    fireEvent.change(field, { target: { value: 'a' } });
    await act(async () => vi.advanceTimersByTime(1000));
    expect(api.apiFetch.mock.calls.filter(([url]) => url.includes('/friends/search'))).toHaveLength(0);
    fireEvent.change(field, { target: { value: 'an' } });
    await act(async () => vi.advanceTimersByTime(349));
    expect(api.apiFetch.mock.calls.filter(([url]) => url.includes('/friends/search'))).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    expect(await screen.findByText('Already in the squad')).toBeTruthy();
    expect(api.apiFetch.mock.calls.filter(([url]) => url.includes('/friends/search'))).toHaveLength(1);
  });
});

describe('narrow home', () => {
  beforeEach(() => narrowScreen(true));

  it('opens the conversation overlay for showDmList and clears the address', async () => {
    friendState.conversations = [conversation('bob', 'Bob')];
    show('/dashboard?showDmList=true');
    const overlay = await screen.findByTestId('dm-overlay');
    expect(within(overlay).getByRole('heading', { name: 'Direct Messages' })).toBeTruthy();
    await waitFor(() => expect(where()).toBe('/dashboard'));
    fireEvent.click(within(overlay).getByRole('button', { name: 'Back' }));
    expect(screen.queryByTestId('dm-overlay')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Chats' })).toBeTruthy();
  });

  it('opens the conversation menu inside the window and leaves a deleted open conversation for "/"', async () => {
    Object.defineProperty(window, 'innerWidth', { value: 1000, configurable: true });
    friendState.conversations = [conversation('bob', 'Bob')];
    activeDmState.activeDmUserId = 'bob';
    show('/dm/bob');
    const row = await screen.findByTestId('chat-row');
    fireEvent.contextMenu(row, { clientX: 995, clientY: 100 });
    const menu = screen.getByRole('menu');
    expect(menu.style.left).toBe('788px');
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Delete Conversation' }));
    await waitFor(() => expect(where()).toBe('/'));
    expect(toasts.showSuccessToast).toHaveBeenCalledWith('Conversation deleted');
    expect(api.apiFetch.mock.calls.some(([url, options]) => url.includes('bob') && options?.method === 'DELETE')).toBe(true);
    activeDmState.activeDmUserId = null;
  });
});
