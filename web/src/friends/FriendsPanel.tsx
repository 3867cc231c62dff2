// The compact friends column of the home page and of a workspace pane: who is
// in voice, online and offline, the friend requests waiting for an answer, a
// search over the friends, and the way to add one.
import { useEffect, useMemo, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { UserPlus } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { getUsersByIds } from '../core/auth/index.ts';
import { dmPath } from '../core/dms/index.ts';
import { friendState, friendUserId, useFriendListQuery, type Friend } from '../core/friends/index.ts';
import type { FriendRequest } from '../core/records/index.ts';
import { serverStoreState } from '../core/servers/index.ts';
import { getDefaultAvatar, letterTileStyle, nameHue, nameInitial } from '../shell/ui/index.ts';
import { useFriendRows, type FriendRow, type LookedUp, type Person } from './friendRows.ts';
import './friendsPanel.css';

export { findFriendVoiceSpot, friendPerson, useFriendRows, useServerSummaries } from './friendRows.ts';

export const OFFLINE_SHOWN = 8;

export interface FriendsPanelProps {
  variant?: 'home' | 'pane';
  friendDetails?: ReadonlyMap<string, LookedUp> | Record<string, LookedUp>;
  pendingDetails?: ReadonlyMap<string, LookedUp> | Record<string, LookedUp>;
  onAddFriend?: () => void;
}

/** Names as a list in the user's language ("A, B and C"), or joined with ", " where lists cannot be formatted. */
export function joinNames(names: readonly string[], locale?: string): string {
  try {
    if (typeof Intl !== 'undefined' && typeof Intl.ListFormat === 'function') {
      return new Intl.ListFormat(locale, { style: 'long', type: 'conjunction' }).format(names);
    }
  } catch {
    // An unknown locale: the plain join below.
  }
  return names.join(', ');
}

/** The requests card's line: two names and "n others" beyond two, else all names as a list. */
export function requestNames(names: readonly string[], locale?: string): string {
  if (names.length > 2) {
    const [a, b] = names;
    const n = names.length - 2;
    return n === 1 ? t`${a}, ${b} and ${n} other` : t`${a}, ${b} and ${n} others`;
  }
  return joinNames(names, locale);
}

export function Face({ person, size = 32, status }: { person: Pick<Person, 'id' | 'name' | 'avatarUrl'>; size?: number; status?: string | null }) {
  const [failed, setFailed] = useState(false);
  const dot = status ? (status === 'invisible' ? 'offline' : status) : null;
  return (
    <span className="fp-face" style={{ width: size, height: size }}>
      {person.avatarUrl && !failed ? (
        <img src={person.avatarUrl} alt="" loading="lazy" width={size} height={size} onError={() => setFailed(true)} />
      ) : person.name && person.name !== '…' ? (
        <span className="fp-face__initial" style={letterTileStyle(nameHue(person.id || person.name), size)}>
          {nameInitial(person.name)}
        </span>
      ) : (
        <img src={getDefaultAvatar(person.id)} alt="" width={size} height={size} />
      )}
      {dot ? <span className={`fp-face__dot fp-face__dot--${dot}`} aria-hidden="true" /> : null}
    </span>
  );
}

/** Looks up the names the lists lack, once per set of ids. */
function useLookedUp(ids: readonly string[], skip: boolean): Map<string, LookedUp> {
  const [found, setFound] = useState<Map<string, LookedUp>>(() => new Map());
  const key = ids.join(',');
  useEffect(() => {
    if (skip || !key) return;
    let alive = true;
    void getUsersByIds(key.split(','))
      .then((users) => {
        if (!alive) return;
        const next = new Map<string, LookedUp>();
        for (const [id, user] of users) next.set(id, { name: user.name || user.username, username: user.username, avatarUrl: user.avatarUrl ?? null });
        setFound(next);
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [key, skip]);
  return found;
}

function voiceLine(row: FriendRow, channelName: string | null, serverName: string | null): string {
  let line = channelName ? t`In ${channelName}` : serverName ? t`In voice · ${serverName}` : t`In voice`;
  if (row.voice?.stream) line += ` · ${t`streaming`}`;
  else if (row.voice?.muted) line += ` · ${t`muted`}`;
  return line;
}

function statusLine(row: FriendRow): string {
  switch (row.status) {
    case 'idle':
      return row.activity ?? t`Idle`;
    case 'dnd':
      return row.activity ?? t`Do not disturb`;
    case 'online':
      return row.activity ?? t`Online`;
    default:
      return t`Offline`;
  }
}

function FriendsPanel({ variant = 'home', friendDetails, pendingDetails, onAddFriend }: FriendsPanelProps) {
  const { t: tr, i18n } = useLingui();
  const navigate = useNavigate();
  useFriendListQuery(variant === 'pane');
  const { friends, pendingRequests } = useSnapshot(friendState);
  const store = useSnapshot(serverStoreState);
  const [query, setQuery] = useState('');
  const [showAllOffline, setShowAllOffline] = useState(false);

  const given = !!friendDetails && !!pendingDetails;
  const missing = useMemo(() => {
    const ids = new Set<string>();
    for (const friend of friends) if (!friend.details?.name) ids.add(friendUserId(friend as Friend));
    for (const request of pendingRequests) if (!(request as FriendRequest).senderDetails?.name && request.senderId) ids.add(request.senderId);
    return [...ids].filter(Boolean).sort();
  }, [friends, pendingRequests]);
  const looked = useLookedUp(missing, given);
  const details = friendDetails ?? looked;
  const requestDetails = pendingDetails ?? looked;

  const rows = useFriendRows(friends as Friend[], details);
  const needle = query.trim().toLowerCase();
  const shown = needle ? rows.filter((row) => row.person.name.toLowerCase().includes(needle) || (row.person.username ?? '').toLowerCase().includes(needle)) : rows;
  const offline = (row: FriendRow) => row.status === 'offline';
  const inVoice = shown.filter((row) => row.voice && !offline(row));
  const online = shown.filter((row) => !row.voice && !offline(row));
  const offlineRows = shown.filter(offline);
  const onlineCount = rows.filter((row) => !offline(row)).length;

  const lookupName = (id: string | undefined, fallback?: { name?: string; username?: string } | null) => {
    const map = requestDetails instanceof Map ? requestDetails.get(id ?? '') : (requestDetails as Record<string, LookedUp>)[id ?? ''];
    return map?.name || fallback?.name || map?.username || fallback?.username || '…';
  };
  const requests = pendingRequests.map((request) => ({
    id: request.senderId ?? request.id,
    name: lookupName(request.senderId, (request as FriendRequest).senderDetails as { name?: string; username?: string } | null),
    avatarUrl: ((request as FriendRequest).senderDetails as { avatarUrl?: string } | undefined)?.avatarUrl ?? null,
  }));

  const addFriend = () => (onAddFriend ? onAddFriend() : navigate('/dashboard?view=friends&tab=search'));
  const openRow = (row: FriendRow) => navigate(dmPath({ id: row.person.id, username: row.person.username }));

  const channelName = (row: FriendRow) =>
    row.voice ? ((store.serverChannels[row.voice.serverId] ?? []).find((channel) => channel.id === row.voice!.channelId)?.name ?? null) : null;
  const serverName = (row: FriendRow) => (row.voice ? (store.servers.find((server) => server.id === row.voice!.serverId)?.name ?? null) : null);

  const section = (key: string, title: string, list: FriendRow[], limit?: number) => {
    if (list.length === 0) return null;
    const visible = limit !== undefined ? list.slice(0, limit) : list;
    return (
      <section className="fp-section" key={key} data-testid={`friends-section-${key}`}>
        <h3 className="fp-section__title">
          {title} <span className="fp-section__count">{list.length}</span>
        </h3>
        {visible.map((row) => (
          <button key={row.person.id} type="button" className="fp-row" onClick={() => openRow(row)} data-testid="friend-row">
            <Face person={row.person} status={row.status} />
            <span className="fp-row__text">
              <span className="fp-row__name">{row.person.name}</span>
              <span className="fp-row__line">{key === 'voice' ? voiceLine(row, channelName(row), serverName(row)) : statusLine(row)}</span>
            </span>
          </button>
        ))}
        {limit !== undefined && list.length > limit ? (
          <button type="button" className="fp-more" onClick={() => setShowAllOffline(true)}>
            {tr`Show all ${list.length}`}
          </button>
        ) : null}
      </section>
    );
  };

  const requestCount = requests.length;
  const friendCount = friends.length;
  return (
    <div className={`fp fp--${variant}`} data-edit-region={variant === 'home' ? 'homeFriends' : undefined} data-testid="friends-panel">
      <header className="fp-header">
        <h2 className="fp-header__title">
          <Trans>Friends</Trans>
        </h2>
        {onlineCount > 0 ? <span className="fp-header__online">{tr`${onlineCount} online`}</span> : null}
        <button type="button" className="fp-header__add" onClick={addFriend}>
          <UserPlus size={16} aria-hidden="true" />
          <Trans>Add friend</Trans>
        </button>
      </header>
      {friendCount > 0 ? (
        <input
          className="fp-search"
          type="search"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          aria-label={tr`Search friends`}
          placeholder={friendCount === 1 ? tr`Search ${friendCount} friend` : tr`Search ${friendCount} friends`}
        />
      ) : null}
      {requestCount > 0 ? (
        <button type="button" className="fp-requests" onClick={() => navigate('/dashboard?view=friends&tab=pending')} data-testid="friend-requests-card">
          <span className="fp-requests__faces">
            {requests.slice(0, 3).map((request) => (
              <Face key={request.id} person={request} size={24} />
            ))}
          </span>
          <span className="fp-requests__text">
            <span className="fp-requests__title">{requestCount === 1 ? tr`${requestCount} friend request` : tr`${requestCount} friend requests`}</span>
            <span className="fp-requests__names">{requestNames(requests.map((request) => request.name), i18n.locale)}</span>
          </span>
          <span className="fp-requests__badge">{requestCount > 99 ? '99+' : requestCount}</span>
        </button>
      ) : null}
      {friendCount === 0 ? (
        <p className="fp-empty">
          <Trans>No friends yet. Add someone you know — it's +25 Mojo the first time.</Trans>
        </p>
      ) : needle && shown.length === 0 ? (
        <p className="fp-empty">{tr`Nobody called “${query.trim()}”.`}</p>
      ) : (
        <>
          {section('voice', tr`In voice`, inVoice)}
          {section('online', tr`Online`, online)}
          {section('offline', tr`Offline`, offlineRows, showAllOffline ? undefined : OFFLINE_SHOWN)}
        </>
      )}
    </div>
  );
}
FriendsPanel.displayName = 'FriendsPanel';

export default FriendsPanel;
export { FriendsPanel };
