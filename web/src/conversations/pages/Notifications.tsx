// "/notifications": the inbox of the last seven days (mentions, replies, friend requests), in
// sections by day, with mark-read, removal and the way to each entry's message.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import {
  fetchInbox,
  inboxState,
  markAllInboxRead,
  markInboxEntryRead,
  onInboxPageClosed,
  onInboxPageOpened,
  removeInboxEntry,
} from '../../core/inbox/index.ts';
import type { InboxEntry } from '../../core/records/index.ts';
import { buttonGhost, buttonSecondary, getDefaultAvatar } from '../../shell/ui/index.ts';
import { inboxEntryPath, inboxSection, runsBy } from './dateGroups.ts';
import './pages.css';

function entryTime(value: unknown): string {
  if (typeof value !== 'string') return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  const today = new Date();
  const sameDay = date.toDateString() === today.toDateString();
  return sameDay ? date.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' }) : date.toLocaleDateString(undefined, { weekday: 'short' });
}

function EntryLine({ entry }: { entry: InboxEntry }) {
  switch (entry.type) {
    case 'message_mention':
      return <Trans>Mentioned you in</Trans>;
    case 'message_everyone':
      return <Trans>Mentioned @everyone in</Trans>;
    case 'message_here':
      return <Trans>Mentioned @here in</Trans>;
    case 'message_reply':
      return <Trans>Replied to you in</Trans>;
    case 'friend_request':
      return <Trans>Sent you a friend request</Trans>;
    case 'friend_accepted':
      return <Trans>Accepted your friend request</Trans>;
    default:
      return <>{entry.title ?? ''}</>;
  }
}

function SectionLabel({ section }: { section: 'today' | 'yesterday' | 'week' }) {
  if (section === 'today') return <Trans>Today</Trans>;
  if (section === 'yesterday') return <Trans>Yesterday</Trans>;
  return <Trans>This week</Trans>;
}

function Avatar({ entry }: { entry: InboxEntry }) {
  const [failed, setFailed] = useState(false);
  const fallback = getDefaultAvatar(entry.senderId ?? entry.senderName ?? 'user');
  return (
    <img
      className={entry.isRead ? 'cpage__avatar cpage__avatar--dim' : 'cpage__avatar'}
      alt=""
      src={!failed && entry.senderAvatar ? entry.senderAvatar : fallback}
      onError={() => setFailed(true)}
    />
  );
}

export default function Notifications() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const state = useSnapshot(inboxState);
  const marker = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void fetchInbox(true);
    onInboxPageOpened();
    return () => onInboxPageClosed();
  }, []);

  useEffect(() => {
    const node = marker.current;
    if (!node || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (seen) => {
        if (seen.some((e) => e.isIntersecting) && inboxState.loaded && inboxState.hasMore && !inboxState.loading) void fetchInbox(false);
      },
      { root: scroller.current, rootMargin: '0px 0px 600px 0px' },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [state.loaded]);

  const entries = state.entries as readonly InboxEntry[];
  const sections = runsBy(entries, (entry) => inboxSection(entry.createdAt));
  const anyUnread = entries.some((entry) => !entry.isRead);

  const open = (entry: InboxEntry) => {
    void markInboxEntryRead(entry.id);
    const path = inboxEntryPath(entry);
    if (path) navigate(path);
  };

  return (
    <div className="cpage" ref={scroller} data-testid="notifications-page">
      <header className="cpage__head cpage__head--row">
        <h1>
          <Trans>Notifications</Trans>
        </h1>
        {anyUnread && (
          <button type="button" className={buttonSecondary} onClick={() => void markAllInboxRead()}>
            <Trans>Mark all as read</Trans>
          </button>
        )}
      </header>
      {!state.loaded ? (
        <div className="cpage__spinner" role="status" aria-label={t`Loading`} />
      ) : entries.length === 0 ? (
        <div className="cpage__empty">
          <p className="cpage__empty-title">
            <Trans>You're all caught up</Trans>
          </p>
          <p>
            <Trans>Mentions, replies and friend requests show up here for 7 days.</Trans>
          </p>
        </div>
      ) : (
        sections.map((section) => (
          <section key={`${section.key}-${section.rows[0]?.id}`} className="cpage__group">
            <h2 className="cpage__group-title">
              <SectionLabel section={section.key} />
            </h2>
            {section.rows.map((entry) => {
              const friend = entry.type === 'friend_request' || entry.type === 'friend_accepted';
              return (
                <div key={entry.id} className={entry.isRead ? 'cpage__entry' : 'cpage__entry cpage__entry--unread'} data-testid="inbox-entry">
                  <button type="button" className="cpage__entry-main" onClick={() => open(entry)}>
                    <Avatar entry={entry} />
                    <span className="cpage__row-main">
                      <span className="cpage__row-head">
                        <span className="cpage__name">{entry.senderName ?? t`Someone`}</span>
                        <span className="cpage__meta">{entryTime(entry.createdAt)}</span>
                      </span>
                      <span className="cpage__line">
                        <EntryLine entry={entry} />
                        {!friend && entry.channelName ? ` #${entry.channelName}` : ''}
                        {!friend && entry.serverName ? ` · ${entry.serverName}` : ''}
                      </span>
                      {entry.body && <span className="cpage__content">{entry.body}</span>}
                    </span>
                  </button>
                  <button type="button" className={buttonGhost} onClick={() => void removeInboxEntry(entry.id)}>
                    <Trans>Remove</Trans>
                  </button>
                </div>
              );
            })}
          </section>
        ))
      )}
      <div ref={marker} className="cpage__marker" />
      {state.loading && entries.length > 0 ? (
        <p className="cpage__end">
          <Trans>Loading more</Trans>
        </p>
      ) : state.loaded && entries.length > 0 && !state.hasMore ? (
        <p className="cpage__end">
          <Trans>That's everything from the last 7 days.</Trans>
        </p>
      ) : null}
    </div>
  );
}
