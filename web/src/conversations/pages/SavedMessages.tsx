// "/saved-messages": the user's bookmarked messages, newest first, grouped by when they were saved,
// with a jump to each message and its removal. The rows come from the saved-messages store.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { fetchSaved, savedMessagesState, unsaveMessage, type SavedMessage } from '../../core/profiles/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { buttonGhost, buttonSecondary, getDefaultAvatar } from '../../shell/ui/index.ts';
import { groupKey, runsBy, savedGroup, type DayGroup } from './dateGroups.ts';
import './pages.css';

function time(value: unknown): string {
  if (typeof value !== 'string') return '';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

function GroupLabel({ group }: { group: DayGroup }) {
  switch (group.kind) {
    case 'today':
      return <Trans>Today</Trans>;
    case 'yesterday':
      return <Trans>Yesterday</Trans>;
    case 'week':
      return <Trans>This week</Trans>;
    case 'older':
      return <Trans>Older</Trans>;
    default:
      return <>{group.date.toLocaleDateString(undefined, { month: 'long', year: 'numeric' })}</>;
  }
}

function Avatar({ row }: { row: SavedMessage }) {
  const [failed, setFailed] = useState(false);
  const fallback = getDefaultAvatar(row.authorName ?? 'Unknown user');
  return <img className="cpage__avatar" alt="" src={!failed && row.authorAvatar ? row.authorAvatar : fallback} onError={() => setFailed(true)} />;
}

export default function SavedMessages() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const state = useSnapshot(savedMessagesState);
  const servers = useSnapshot(serverStoreState);
  const marker = useRef<HTMLDivElement>(null);
  const [opened, setOpened] = useState(false);

  useEffect(() => {
    void fetchSaved(true).finally(() => setOpened(true));
  }, []);

  useEffect(() => {
    const node = marker.current;
    if (!node || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (seen) => {
        if (seen.some((e) => e.isIntersecting) && savedMessagesState.hasMore && !savedMessagesState.loading) void fetchSaved(false);
      },
      { threshold: 0.1 },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [opened]);

  const channelName = (row: SavedMessage): string | null => {
    if (!row.channelId) return null;
    const lists = [servers.channels, ...Object.values(servers.serverChannels)];
    for (const channels of lists) {
      const found = channels.find((c) => c.id === row.channelId);
      if (found) return found.name;
    }
    return null;
  };

  const rows = state.savedMessages as readonly SavedMessage[];
  const groups = runsBy(rows, (row) => savedGroup(row.savedAt), (a, b) => groupKey(a) === groupKey(b));

  return (
    <div className="cpage" data-testid="saved-messages-page">
      <header className="cpage__head">
        <h1>
          <Trans>Saved messages</Trans>
        </h1>
        <p>
          <Trans>Messages you bookmarked, newest first.</Trans>
        </p>
        {rows.length > 0 && (
          <p className="cpage__count">
            <Trans>{rows.length} saved</Trans>
          </p>
        )}
      </header>
      {!opened && state.loading && rows.length === 0 ? (
        <div className="cpage__spinner" role="status" aria-label={t`Loading`} />
      ) : rows.length === 0 ? (
        <div className="cpage__empty">
          <p className="cpage__empty-title">
            <Trans>Nothing saved yet</Trans>
          </p>
          <p>
            <Trans>Hover a message and choose Save — it will be kept here.</Trans>
          </p>
        </div>
      ) : (
        groups.map((group) => (
          <section key={groupKey(group.key) + String(group.rows[0]?.messageId)} className="cpage__group" data-testid="saved-group">
            <h2 className="cpage__group-title">
              <GroupLabel group={group.key} /> <span className="cpage__group-count">{group.rows.length}</span>
            </h2>
            {group.rows.map((row, index) => {
              const channel = channelName(row);
              return (
                <article key={row.messageId ?? index} className="cpage__row" data-testid="saved-row">
                  <Avatar row={row} />
                  <div className="cpage__row-main">
                    <div className="cpage__row-head">
                      <span className="cpage__name">{row.authorName ?? t`Unknown user`}</span>
                      {channel && <span className="cpage__meta">#{channel}</span>}
                      <span className="cpage__meta">{time(row.savedAt)}</span>
                    </div>
                    <p className="cpage__content">{row.content}</p>
                    <div className="cpage__actions">
                      {row.serverId && row.channelId && row.messageId && (
                        <button
                          type="button"
                          className={buttonSecondary}
                          onClick={() => navigate(`/servers/${row.serverId}/channels/${row.channelId}?msg=${encodeURIComponent(row.messageId!)}`)}
                        >
                          <Trans>Jump to message</Trans>
                        </button>
                      )}
                      {row.messageId && (
                        <button type="button" className={buttonGhost} onClick={() => void unsaveMessage(row.messageId!)}>
                          <Trans>Remove from saved</Trans>
                        </button>
                      )}
                    </div>
                  </div>
                </article>
              );
            })}
          </section>
        ))
      )}
      <div ref={marker} className="cpage__marker" />
      {rows.length > 0 &&
        (state.loading ? (
          <p className="cpage__end">
            <Trans>Loading more</Trans>
          </p>
        ) : !state.hasMore ? (
          <p className="cpage__end">
            <Trans>That's everything you've saved.</Trans>
          </p>
        ) : null)}
    </div>
  );
}
