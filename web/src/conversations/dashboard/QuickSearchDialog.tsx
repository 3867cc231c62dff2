// The narrow home's search over friends and direct messages.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { dmPath } from '../../core/dms/index.ts';
import { friendState } from '../../core/friends/index.ts';
import type { DmSearchUser } from '../../core/search/index.ts';
import { buttonSecondary, getDefaultAvatar, iconButton, Modal, textField } from '../../shell/ui/index.ts';
import { useDMSearch } from '../dm/useDMSearch.ts';
import { chatTime } from './homeRules.ts';

export const MESSAGES_SHOWN = 3;

function Avatar({ src, seed }: { src?: string | null; seed: string }) {
  const [failed, setFailed] = useState(false);
  return <img className="home-avatar" src={!src || failed ? getDefaultAvatar(seed) : src} alt="" onError={() => setFailed(true)} />;
}

export function QuickSearchDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const { t, i18n } = useLingui();
  const navigate = useNavigate();
  const friends = useSnapshot(friendState).friends;
  const { query, results, isSearching, error, hasResults, search, clearSearch, searchImmediate } = useDMSearch();
  const inputRef = useRef<HTMLInputElement>(null);
  const [now] = useState(Date.now);

  useEffect(() => {
    if (isOpen) requestAnimationFrame(() => inputRef.current?.focus());
  }, [isOpen]);

  const close = () => {
    clearSearch();
    onClose();
  };
  const open = (path: string) => {
    close();
    navigate(path);
  };
  const friendIds = new Set(friends.map((friend) => friend.otherUserId));
  const seedOf = (user: DmSearchUser) => user.id || user.name || user.username || 'user';

  let body;
  if (isSearching && !hasResults) body = <p className="home-muted">{t`Searching…`}</p>;
  else if (!query.trim())
    body = (
      <div className="home-empty">
        <h3>
          <Trans>Search your friends and messages.</Trans>
        </h3>
        <p>
          <Trans>Start typing a name, a username, or something someone said.</Trans>
        </p>
      </div>
    );
  else if (error)
    body = (
      <div className="home-empty" role="alert">
        <h3>
          <Trans>Search isn't working right now.</Trans>
        </h3>
        <button type="button" className={buttonSecondary} onClick={() => void searchImmediate(query)}>
          <Trans>Try again</Trans>
        </button>
      </div>
    );
  else if (!hasResults)
    body = (
      <div className="home-empty">
        <h3>
          <Trans>Nothing matches that.</Trans>
        </h3>
        <p>
          <Trans>Try a different word.</Trans>
        </p>
      </div>
    );
  else
    body = (
      <>
        {results.users.length > 0 ? (
          <section className="home-section">
            <h3 className="home-section-title">
              <Trans>Friends</Trans>
            </h3>
            {results.users.map((user) => (
              <button key={user.id} type="button" className="home-person home-person-main" onClick={() => open(dmPath(user))}>
                <Avatar src={user.avatarUrl} seed={seedOf(user)} />
                {user.isOnline ? <span className="home-dot" aria-label={t`Online`} /> : null}
                <span className="home-person-text">
                  <span className="home-person-name">
                    {user.name || user.username}
                    {friendIds.has(user.id) ? <span className="home-tag">{t`FRIEND`}</span> : null}
                  </span>
                  {user.username ? <span className="home-person-sub">@{user.username}</span> : null}
                </span>
              </button>
            ))}
          </section>
        ) : null}
        {results.conversations.length > 0 ? (
          <section className="home-section">
            <h3 className="home-section-title">
              <Trans>Messages</Trans>
            </h3>
            {results.conversations.map((conversation) => {
              const count = conversation.messageCount ?? conversation.matchingMessages?.length ?? 0;
              const matching = conversation.matchingMessages ?? [];
              const rest = matching.length - MESSAGES_SHOWN;
              const path = dmPath({ id: conversation.userId, username: conversation.username });
              return (
                <div key={conversation.userId} className="home-search-conversation">
                  <div className="home-person">
                    <Avatar src={conversation.avatarUrl} seed={conversation.userId} />
                    <span className="home-person-text">
                      <span className="home-person-name">{conversation.name || conversation.username}</span>
                      <span className="home-person-sub">{count === 1 ? <Trans>{count} matching message</Trans> : <Trans>{count} matching messages</Trans>}</span>
                    </span>
                  </div>
                  {matching.slice(0, MESSAGES_SHOWN).map((message) => (
                    <button
                      key={message.messageId}
                      type="button"
                      className="home-search-message"
                      onClick={() => open(`${path}?msg=${encodeURIComponent(message.messageId)}`)}
                    >
                      <span>{message.contentPreview}</span>
                      <span className="home-muted">
                        {chatTime((message as { createdAt?: string }).createdAt, now, i18n.locale)}
                      </span>
                    </button>
                  ))}
                  {rest > 0 ? (
                    <button type="button" className="home-search-more" onClick={() => open(path)}>
                      {rest === 1 ? <Trans>{rest} more message</Trans> : <Trans>{rest} more messages</Trans>}
                    </button>
                  ) : null}
                </div>
              );
            })}
          </section>
        ) : null}
      </>
    );

  return (
    <Modal isOpen={isOpen} onClose={close} title={<Trans>Search</Trans>} size="lg" fullScreenOnMobile>
      <div className="home-quick-field">
        <input
          ref={inputRef}
          className={textField}
          value={query}
          placeholder={t`Friends and messages`}
          aria-label={t`Search friends and messages`}
          onChange={(event) => search(event.target.value)}
        />
        {query ? (
          <button type="button" className={iconButton} aria-label={t`Clear search`} onClick={clearSearch}>
            <X size={14} aria-hidden="true" />
          </button>
        ) : null}
      </div>
      <div className="home-quick-results">{body}</div>
    </Modal>
  );
}
