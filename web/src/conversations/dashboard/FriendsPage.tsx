// The friends page of the dashboard: friends by presence, incoming and sent requests, blocked
// users and the search for people, with the actions of each row.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode, type TouchEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowDown, Check, Loader2, MessageCircle, Search, UserPlus } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { useQueryClient } from '@tanstack/react-query';
import { authState } from '../../core/auth/index.ts';
import { dmPath } from '../../core/dms/index.ts';
import {
  acceptFriendRequest,
  cancelFriendRequest,
  friendState,
  rejectFriendRequest,
  relationshipKeys,
  searchUsers,
  unblockUser,
  type Friend,
  type FriendResult,
} from '../../core/friends/index.ts';
import { usePresenceStore } from '../../core/people/index.ts';
import { useFriendRows, type LookedUp } from '../../friends/friendRows.ts';
import { buttonGhost, buttonPrimary, buttonSecondary, cx, showErrorToast, showSuccessToast, textField, UserAvatar } from '../../shell/ui/index.ts';
import { countText } from './homeRules.ts';
import { FriendSuggestions, useAddFriend } from './FriendSuggestions.tsx';
import { GettingStartedStrip } from '../../reputation/GettingStartedStrip.tsx';

export type FriendsTab = 'all' | 'pending' | 'sent' | 'blocked' | 'search';
export const FRIEND_TABS: readonly FriendsTab[] = ['all', 'pending', 'sent', 'blocked', 'search'];

export const SEARCH_WAIT_MS = 350;
export const SEARCH_MIN_LENGTH = 2;
export const ERROR_LINE_MS = 4000;
export const PULL_THRESHOLD = 80;
const PULL_MAX = 100;

export interface FriendsPageProps {
  tab: FriendsTab;
  friendDetails: Readonly<Record<string, LookedUp & { loading?: boolean }>>;
  pendingDetails: Readonly<Record<string, LookedUp & { loading?: boolean }>>;
  loading: Record<Exclude<FriendsTab, 'search'>, boolean>;
  queryFailed: boolean;
  wide: boolean;
}

const refusal = (result: FriendResult, fallback: string) => (!result.success && result.error) || fallback;

/** Whether the search tab should search `text` now: two characters or more, not what was last searched. */
export function shouldAutoSearch(text: string, lastSearched: string): boolean {
  const trimmed = text.trim();
  return trimmed.length >= SEARCH_MIN_LENGTH && trimmed !== lastSearched;
}

function Skeleton() {
  return (
    <div className="home-skeleton" aria-hidden="true">
      {[6, 3].map((rows, group) => (
        <div key={group} className="home-skeleton-group">
          {Array.from({ length: rows }, (_, row) => (
            <div key={row} className="home-skeleton-row" style={{ animationDelay: `${(group * 6 + row) * 0.05}s` }} />
          ))}
        </div>
      ))}
    </div>
  );
}

function Empty({ title, text, children }: { title: ReactNode; text: ReactNode; children?: ReactNode }) {
  return (
    <div className="home-empty">
      <h3>{title}</h3>
      <p>{text}</p>
      {children}
    </div>
  );
}

export function FriendsPage({ tab, friendDetails, pendingDetails, loading, queryFailed, wide }: FriendsPageProps) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const friends = useSnapshot(friendState);
  const me = useSnapshot(authState).user;
  const presence = usePresenceStore((state) => state.presenceMap);
  const friendRows = useFriendRows(friends.friends as Friend[], friendDetails);
  const [busy, setBusy] = useState<Record<string, boolean>>({});
  const [errorLine, setErrorLine] = useState<string | null>(null);
  const errorTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const showError = useCallback((text: string) => {
    setErrorLine(text);
    if (errorTimer.current) clearTimeout(errorTimer.current);
    errorTimer.current = setTimeout(() => setErrorLine(null), ERROR_LINE_MS);
  }, []);
  useEffect(() => () => void (errorTimer.current && clearTimeout(errorTimer.current)), []);

  const run = async (key: string, action: () => Promise<FriendResult>, success: () => void, fallback: string) => {
    setBusy((prev) => ({ ...prev, [key]: true }));
    try {
      const result = await action();
      if (result.success) success();
      else showError(refusal(result, fallback));
    } catch (error) {
      showError(error instanceof Error && error.message ? error.message : fallback);
    } finally {
      setBusy((prev) => {
        const next = { ...prev };
        delete next[key];
        return next;
      });
    }
  };

  const refresh = (key: readonly string[]) => void queryClient.invalidateQueries({ queryKey: key });
  const accept = (senderId: string) =>
    run(
      `req:${senderId}`,
      () => acceptFriendRequest(senderId),
      () => {
        showSuccessToast(t`Friend request accepted`);
        refresh(['relationships']);
      },
      t`Failed to accept request`,
    );
  const ignore = (senderId: string) =>
    run(
      `req:${senderId}`,
      () => rejectFriendRequest(senderId),
      () => {
        showSuccessToast(t`Request ignored`);
        refresh(relationshipKeys.pending);
      },
      t`Failed to reject request`,
    );
  const cancel = (receiverId: string) =>
    run(
      `sent:${receiverId}`,
      () => cancelFriendRequest(receiverId),
      () => {
        showSuccessToast(t`Friend request canceled`);
        refresh(relationshipKeys.sent);
      },
      t`Failed to cancel request`,
    );
  const unblock = (userId: string) =>
    run(
      `blocked:${userId}`,
      () => unblockUser(userId),
      () => {
        showSuccessToast(t`User unblocked`);
        refresh(relationshipKeys.blocked);
      },
      t`Failed to unblock user`,
    );

  const openProfile = (user: { id: string; username?: string | null }) => navigate(`/profile/${encodeURIComponent(user.username || user.id)}`);
  const goTab = (id: FriendsTab) => navigate(`/dashboard?view=friends&tab=${id}`);

  // Pull to refresh (touch).
  const listRef = useRef<HTMLDivElement>(null);
  const pullStart = useRef<number | null>(null);
  const [pull, setPull] = useState(0);
  const [refreshing, setRefreshing] = useState(false);
  const onTouchStart = (event: TouchEvent) => {
    pullStart.current = (listRef.current?.scrollTop ?? 0) <= 0 ? event.touches[0]!.clientY : null;
  };
  const onTouchMove = (event: TouchEvent) => {
    if (pullStart.current === null) return;
    const distance = event.touches[0]!.clientY - pullStart.current;
    if (distance <= 0) return setPull(0);
    if (distance > 10 && event.cancelable) event.preventDefault();
    setPull(Math.min(PULL_MAX, distance * 0.4));
  };
  const onTouchEnd = async () => {
    pullStart.current = null;
    if (pull >= PULL_THRESHOLD && tab !== 'search') {
      setRefreshing(true);
      try {
        const key = tab === 'all' ? relationshipKeys.friends : relationshipKeys[tab];
        await queryClient.refetchQueries({ queryKey: key }, { throwOnError: true });
        showSuccessToast(t`Refreshed!`);
      } catch {
        showError(t`Failed to refresh`);
      } finally {
        setRefreshing(false);
      }
    }
    setPull(0);
  };

  const counts = {
    all: friends.friends.length,
    pending: friends.pendingRequests.length,
    sent: friends.sentRequests.length,
    blocked: friends.blockedUsers.length,
  };
  const tabs: [FriendsTab, string][] = [
    ['all', t`All`],
    ['pending', t`Pending`],
    ['sent', t`Sent`],
    ['blocked', t`Blocked`],
  ];
  const listEmpty = tab !== 'search' && counts[tab] === 0;
  const line = queryFailed ? t`Couldn't load your friends list. Try refreshing.` : errorLine;

  let body: ReactNode;
  if (tab !== 'search' && loading[tab] && listEmpty) body = <Skeleton />;
  else if (tab === 'all') {
    if (counts.all === 0) body = <FriendSuggestions />;
    else {
      const rows = friendRows.map((row) => {
        const live = presence[row.person.id];
        const statusLine = live?.statusText || row.activity || row.status;
        return { id: row.person.id, name: row.person.name, username: row.person.username ?? '', avatarUrl: row.person.avatarUrl, active: row.status !== 'offline', statusLine };
      });
      const online = rows.filter((row) => row.active);
      const offline = rows.filter((row) => !row.active);
      const section = (title: ReactNode, list: typeof rows) =>
        list.length > 0 ? (
          <section className="home-section">
            <h3 className="home-section-title">
              {title} — {list.length}
            </h3>
            {list.map((row) => {
              const label = row.name || t`friend`;
              const second = row.statusLine;
              return (
                <div key={row.id} className={cx('home-person', !row.active && 'home-person--dim')}>
                  <button type="button" className="home-person-main" aria-label={t`Message ${label}`} onClick={() => navigate(dmPath(row))}>
                    <UserAvatar user={{ id: row.id, name: row.name, avatarUrl: row.avatarUrl }} userId={row.id} size="md" showStatus />
                    <span className="home-person-text">
                      <span className="home-person-name">
                        {row.name || <Trans>Unknown User</Trans>} <span className="home-muted">@{row.username}</span>
                      </span>
                      <span className="home-person-sub">{second}</span>
                    </span>
                  </button>
                  <button type="button" className={buttonGhost} aria-label={t`Message ${label}`} onClick={() => navigate(dmPath(row))}>
                    <MessageCircle size={16} aria-hidden="true" />
                  </button>
                </div>
              );
            })}
          </section>
        ) : null;
      body = (
        <>
          <GettingStartedStrip />
          {section(<Trans>Online</Trans>, online)}
          {section(<Trans>Offline</Trans>, offline)}
        </>
      );
    }
  } else if (tab === 'pending') {
    body =
      counts.pending === 0 ? (
        <Empty title={<Trans>No knocks at the door</Trans>} text={<Trans>When someone wants in, you'll see it here</Trans>} />
      ) : (
        <section className="home-section">
          <h3 className="home-section-title">
            <Trans>Pending</Trans>
          </h3>
          {friends.pendingRequests.map((request) => {
            const senderId = request.senderId ?? '';
            const details = request.senderDetails?.name ? request.senderDetails : pendingDetails[senderId];
            if (!details) return null;
            const name = details.name || details.username || t`Unknown User`;
            const username = details.username ?? '';
            const pending = !!busy[`req:${senderId}`];
            return (
              <div key={request.id} className="home-person" data-testid="pending-request">
                <button type="button" className="home-person-main" aria-label={t`Open ${name}'s profile`} onClick={() => openProfile({ id: senderId, username })}>
                  <UserAvatar user={{ id: senderId, name, avatarUrl: details.avatarUrl }} size="md" />
                  <span className="home-person-text">
                    <span className="home-person-name">{name}</span>
                    <span className="home-person-sub">{username ? <Trans>@{username} wants to be friends</Trans> : <Trans>Wants to be friends</Trans>}</span>
                  </span>
                </button>
                <button type="button" className={buttonSecondary} disabled={pending} onClick={() => void ignore(senderId)}>
                  {pending ? <Loader2 className="home-spin" size={14} aria-hidden="true" /> : null}
                  <Trans>Ignore</Trans>
                </button>
                <button type="button" className={buttonPrimary} disabled={pending} onClick={() => void accept(senderId)}>
                  {pending ? <Loader2 className="home-spin" size={14} aria-hidden="true" /> : null}
                  <Trans>Accept</Trans>
                </button>
              </div>
            );
          })}
        </section>
      );
  } else if (tab === 'sent') {
    body =
      counts.sent === 0 ? (
        <Empty title={<Trans>No invites out yet</Trans>} text={<Trans>Find someone cool and send them a request</Trans>}>
          <button type="button" className={buttonPrimary} onClick={() => goTab('search')}>
            <Trans>Add Friend</Trans>
          </button>
        </Empty>
      ) : (
        <section className="home-section">
          <h3 className="home-section-title">
            <Trans>Sent</Trans>
          </h3>
          {friends.sentRequests.map((request) => {
            const receiverId = request.receiverId ?? '';
            const details = request.receiverDetails;
            if (!details) return null;
            const name = details.name || details.username || t`Unknown User`;
            const pending = !!busy[`sent:${receiverId}`];
            return (
              <div key={request.id} className="home-person" data-testid="sent-request">
                <button type="button" className="home-person-main" aria-label={t`Open ${name}'s profile`} onClick={() => openProfile({ id: receiverId, username: details.username })}>
                  <UserAvatar user={{ id: receiverId, name, avatarUrl: details.avatarUrl }} size="md" />
                  <span className="home-person-text">
                    <span className="home-person-name">{name}</span>
                    <span className="home-person-sub">{details.username ? `@${details.username}` : <Trans>Velmor member</Trans>}</span>
                  </span>
                </button>
                <button type="button" className={buttonSecondary} disabled={pending} onClick={() => void cancel(receiverId)}>
                  {pending ? <Loader2 className="home-spin" size={14} aria-hidden="true" /> : null}
                  <Trans>Cancel</Trans>
                </button>
              </div>
            );
          })}
        </section>
      );
  } else if (tab === 'blocked') {
    body =
      counts.blocked === 0 ? (
        <Empty title={<Trans>Nobody in the penalty box</Trans>} text={<Trans>Block someone and they'll end up here</Trans>} />
      ) : (
        <section className="home-section">
          <h3 className="home-section-title">
            <Trans>Blocked</Trans>
          </h3>
          {friends.blockedUsers.map((user) => {
            const id = user.id;
            const name = user.name || user.username || t`Unknown User`;
            const pending = !!busy[`blocked:${id}`];
            return (
              <div key={id} className="home-person" data-testid="blocked-user">
                <button type="button" className="home-person-main" aria-label={t`Open ${name}'s profile`} onClick={() => openProfile({ id, username: user.username })}>
                  <UserAvatar user={{ id, name, avatarUrl: user.avatarUrl }} size="md" />
                  <span className="home-person-text">
                    <span className="home-person-name">{name}</span>
                    <span className="home-person-sub">{user.username ? `@${user.username}` : <Trans>Velmor member</Trans>}</span>
                  </span>
                </button>
                <button type="button" className={buttonSecondary} disabled={pending} onClick={() => void unblock(id)}>
                  {pending ? <Loader2 className="home-spin" size={14} aria-hidden="true" /> : null}
                  <Trans>Unblock</Trans>
                </button>
              </div>
            );
          })}
        </section>
      );
  } else {
    body = <SearchTab wide={wide} myId={me?.id ?? null} onAccept={(id) => void accept(id)} onCancel={(id) => void cancel(id)} />;
  }

  return (
    <div className="home-friends" data-testid="friends-page">
      <header className="home-friends-head">
        <h2>
          <Trans>Friends</Trans>
        </h2>
        <nav className="home-tabs" aria-label={t`Friend filters`}>
          {tabs.map(([id, label]) => (
            <button
              key={id}
              type="button"
              className={cx('home-tab', tab === id && 'home-tab--on')}
              aria-current={tab === id ? 'page' : undefined}
              onClick={() => goTab(id)}
            >
              {label}
              {counts[id as keyof typeof counts] > 0 ? (
                <span className={cx('home-tab-count', id === 'pending' && 'home-tab-count--hot')}>
                  {id === 'pending' ? countText(counts.pending, 99) : counts[id as keyof typeof counts]}
                </span>
              ) : null}
            </button>
          ))}
          <button type="button" className={cx(buttonPrimary, 'home-tab-add')} aria-current={tab === 'search' ? 'page' : undefined} onClick={() => goTab('search')}>
            <UserPlus size={14} aria-hidden="true" /> <Trans>Add Friend</Trans>
          </button>
        </nav>
      </header>
      <div
        ref={listRef}
        className="home-friends-list"
        onTouchStart={onTouchStart}
        onTouchMove={onTouchMove}
        onTouchEnd={() => void onTouchEnd()}
        style={{ transform: pull > 0 ? `translateY(${pull}px)` : undefined, transition: pull === 0 ? 'transform 0.2s' : undefined }}
      >
        {pull > 0 || refreshing ? (
          <div className="home-pull" style={{ opacity: Math.min(pull / PULL_THRESHOLD, 1), transform: `scale(${Math.min(pull / PULL_THRESHOLD, 1)})` }}>
            <ArrowDown size={16} aria-hidden="true" style={{ transform: `rotate(${pull * 3}deg)` }} />
            {refreshing ? <Trans>Refreshing...</Trans> : pull >= PULL_THRESHOLD ? <Trans>Release to refresh</Trans> : <Trans>Pull to refresh</Trans>}
          </div>
        ) : null}
        {line ? (
          <p className="home-error" role="alert">
            {line}
          </p>
        ) : null}
        {body}
      </div>
    </div>
  );
}

interface SearchTabProps {
  wide: boolean;
  myId: string | null;
  onAccept: (userId: string) => void;
  onCancel: (userId: string) => void;
}

interface FoundUser {
  id: string;
  name?: string;
  username?: string;
  avatarUrl?: string | null;
}

function SearchTab({ wide, myId, onAccept, onCancel }: SearchTabProps) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const friends = useSnapshot(friendState);
  const [text, setText] = useState('');
  const [searching, setSearching] = useState(false);
  const [searched, setSearched] = useState<string | null>(null);
  const [found, setFound] = useState<FoundUser[]>([]);
  const lastSearched = useRef('');
  const inputRef = useRef<HTMLInputElement>(null);
  const { add, sentRecently } = useAddFriend();

  useEffect(() => {
    if (wide) inputRef.current?.focus();
  }, [wide]);

  const searchNow = useCallback(async (value: string) => {
    const term = value.trim();
    if (!term) return;
    lastSearched.current = term;
    setSearching(true);
    try {
      const result = await searchUsers(term);
      if (result.success) setFound(((result as unknown as { users?: FoundUser[] }).users ?? []).filter((user) => typeof user.id === 'string'));
      else showErrorToast(t`Search failed`);
    } catch {
      showErrorToast(t`Search failed`);
    } finally {
      setSearched(term);
      setSearching(false);
    }
  }, [t]);

  useEffect(() => {
    if (!shouldAutoSearch(text, lastSearched.current)) return;
    const timer = setTimeout(() => void searchNow(text), SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [text, searchNow]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void searchNow(text);
  };

  const friendIds = new Set(friends.friends.map((friend) => friend.otherUserId));
  const shown = found.filter((user) => user.id !== myId && !friendIds.has(user.id));
  const incoming = new Set(friends.pendingRequests.map((request) => request.senderId));
  const outgoing = new Set(friends.sentRequests.map((request) => request.receiverId));

  let results: ReactNode;
  if (searching && found.length === 0) results = <Loader2 className="home-spin" size={20} aria-label={t`Loading`} />;
  else if (searched === null)
    results = <Empty title={<Trans>Who are you looking for?</Trans>} text={<Trans>Type a username to find them</Trans>} />;
  else if (found.length === 0) {
    const searchTerm = searched;
    results = <Empty title={<Trans>Nobody by that name</Trans>} text={<Trans>No users found matching "{searchTerm}". Check the spelling?</Trans>} />;
  } else if (shown.length === 0)
    results = <Empty title={<Trans>Already in the squad</Trans>} text={<Trans>Everyone matching that name is already your friend</Trans>} />;
  else
    results = shown.map((user) => {
      const name = user.name || user.username || t`Unknown User`;
      let action: ReactNode;
      if (sentRecently(user.id))
        action = (
          <span className="home-muted">
            <Check size={14} aria-hidden="true" /> <Trans>Request sent</Trans>
          </span>
        );
      else if (incoming.has(user.id))
        action = (
          <button type="button" className={buttonPrimary} onClick={() => onAccept(user.id)}>
            <Trans>Accept</Trans>
          </button>
        );
      else if (outgoing.has(user.id))
        action = (
          <button type="button" className={buttonSecondary} onClick={() => onCancel(user.id)}>
            <Trans>Cancel</Trans>
          </button>
        );
      else
        action = (
          <button type="button" className={buttonPrimary} onClick={() => void add(user)}>
            <Trans>Add</Trans>
          </button>
        );
      return (
        <div key={user.id} className="home-person" data-testid="search-result">
          <button type="button" className="home-person-main" aria-label={t`Message ${name}`} onClick={() => navigate(dmPath(user))}>
            <UserAvatar user={{ id: user.id, name, avatarUrl: user.avatarUrl }} size="md" />
            <span className="home-person-text">
              <span className="home-person-name">{name}</span>
              <span className="home-person-sub">{user.username ? `@${user.username}` : <Trans>Velmor member</Trans>}</span>
            </span>
          </button>
          {action}
        </div>
      );
    });

  return (
    <div className="home-search">
      <form className="home-search-form" role="search" aria-label={t`Search`} onSubmit={submit}>
        <input
          ref={inputRef}
          className={textField}
          value={text}
          placeholder={t`Enter a username`}
          aria-label={t`Enter a username`}
          onChange={(event) => setText(event.target.value)}
        />
        <button type="submit" className={buttonPrimary} disabled={!text.trim() || searching}>
          <Search size={14} aria-hidden="true" /> <Trans>Search</Trans>
        </button>
      </form>
      {results}
    </div>
  );
}
