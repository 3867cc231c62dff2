import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { I18nProvider } from '@lingui/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { friendState, type Friend } from '../core/friends/index.ts';
import { presenceState } from '../core/people/index.ts';
import type { Channel, FriendRequest, Server, VoiceState } from '../core/records/index.ts';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { voiceState } from '../voice/index.ts';
import { FriendsPanel, joinNames, requestNames } from './FriendsPanel.tsx';
import { findFriendVoiceSpot } from './friendRows.ts';

activateBaseLocale();

const friend = (id: string, name: string): Friend => ({ id: `f-${id}`, userId: 'me', friendId: id, otherUserId: id, details: { name, username: name.toLowerCase() } });
const seat = (userId: string, extra: Partial<VoiceState> = {}): VoiceState => ({ userId, ...extra });

function show() {
  const details = {};
  render(
    <I18nProvider i18n={i18n}>
      <QueryClientProvider client={new QueryClient()}>
        <MemoryRouter>
          <FriendsPanel friendDetails={details} pendingDetails={details} />
        </MemoryRouter>
      </QueryClientProvider>
    </I18nProvider>,
  );
}

const names = (section: string) => within(screen.getByTestId(`friends-section-${section}`)).getAllByTestId('friend-row').map((row) => row.querySelector('.fp-row__name')!.textContent);

beforeEach(() => {
  friendState.friends = [];
  friendState.pendingRequests = [];
  presenceState.presenceMap = {};
  voiceState.voiceStates = {};
});
afterEach(cleanup);

describe('friends panel', () => {
  it('lists an invisible friend under Offline, and a friend in a direct call not under In voice', () => {
    friendState.friends = [friend('a', 'Ann'), friend('b', 'Ben'), friend('c', 'Cat')];
    presenceState.presenceMap = {
      a: { userId: 'a', isOnline: true, statusType: 'invisible' },
      b: { userId: 'b', isOnline: true, statusType: 'online' },
      c: { userId: 'c', isOnline: true, statusType: 'online' },
    };
    voiceState.voiceStates = { DM: { call1: { b: seat('b', { callId: 'call1' }) } }, s1: { v1: { c: seat('c', { selfMute: true }) } } };
    show();
    expect(names('offline')).toEqual(['Ann']);
    expect(names('online')).toEqual(['Ben']);
    expect(names('voice')).toEqual(['Cat']);
    expect(screen.getByText('In voice · muted')).toBeTruthy();
    expect(screen.getByText('2 online')).toBeTruthy();
  });

  it('shows 8 of 12 offline friends until "Show all 12" is pressed', () => {
    friendState.friends = Array.from({ length: 12 }, (_, i) => friend(`u${i}`, `User ${String(i).padStart(2, '0')}`));
    show();
    expect(names('offline')).toHaveLength(8);
    fireEvent.click(screen.getByRole('button', { name: 'Show all 12' }));
    expect(names('offline')).toHaveLength(12);
  });

  it('summarises three requests with two names and one other', () => {
    friendState.friends = [friend('a', 'Ann')];
    friendState.pendingRequests = ['Dee', 'Eve', 'Fay'].map(
      (name) => ({ id: `r-${name}`, senderId: name.toLowerCase(), receiverId: 'me', senderDetails: { name, username: name, avatarUrl: '' } }) as FriendRequest,
    );
    show();
    expect(screen.getByText('3 friend requests')).toBeTruthy();
    expect(screen.getByText('Dee, Eve and 1 other')).toBeTruthy();
    expect(requestNames(['Dee', 'Eve', 'Fay', 'Gus'])).toBe('Dee, Eve and 2 others');
  });

  it('joins names as a list of the language, with ", " where lists cannot be formatted', () => {
    expect(joinNames(['Dee', 'Eve'], 'en')).toBe('Dee and Eve');
    const ListFormat = Intl.ListFormat;
    try {
      (Intl as { ListFormat?: unknown }).ListFormat = undefined;
      expect(joinNames(['Dee', 'Eve'], 'en')).toBe('Dee, Eve');
    } finally {
      (Intl as { ListFormat?: unknown }).ListFormat = ListFormat;
    }
  });

  it('finds the voice channel with the most friends, then the most people, keeping the first on ties', () => {
    const servers = [{ id: 's1', name: 'One', icon: 'data:x' }, { id: 's2', name: 'Two', icon: '/icons/two.png' }] as Server[];
    const serverChannels = { s1: [{ id: 'v1', name: 'Lobby' }, { id: 'v2', name: 'Games' }], s2: [{ id: 'v3', name: 'Chill' }] } as unknown as Record<string, Channel[]>;
    const states = {
      s1: { v1: { a: seat('a'), x: seat('x') }, v2: { b: seat('b'), y: seat('y'), z: seat('z', { selfStream: true }) } },
      s2: { v3: { c: seat('c'), me: seat('me'), w: seat('w') } },
    };
    const spot = findFriendVoiceSpot(['a', 'b', 'c'], 'me', { servers, serverChannels, voiceStates: states });
    expect(spot).toMatchObject({ serverId: 's1', channelId: 'v2', channelName: 'Games', friendIds: ['b'], streamerId: 'z', includesMe: false, banner: null });
    const tie = findFriendVoiceSpot(['a'], 'me', { servers, serverChannels, voiceStates: { s1: { v1: { a: seat('a') } }, s2: { v3: { me: seat('me'), w: seat('w') } } } });
    expect(tie).toMatchObject({ channelId: 'v1' });
    const first = findFriendVoiceSpot([], 'me', { servers: servers.slice(1), serverChannels, voiceStates: { s2: { v3: { me: seat('me') } } } });
    expect(first).toMatchObject({ channelId: 'v3', includesMe: true, banner: '/icons/two.png' });
  });
});
