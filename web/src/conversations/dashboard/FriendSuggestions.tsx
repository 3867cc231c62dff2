// The empty friends list: people from the user's servers to add, the user's own username to share,
// and the ways to find more people.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Check, Copy } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { getFriendSuggestions, sendFriendRequest, type FriendSuggestion } from '../../core/friends/index.ts';
import { buttonPrimary, buttonSecondary, showErrorToast, UserAvatar } from '../../shell/ui/index.ts';
import { REQUEST_SENT_MS } from './friendsTiming.ts';

const COPIED_MS = 2000;

/** The "Add" action: a request with the user's details, and "Request sent" for a while after. */
export function useAddFriend() {
  const { t } = useLingui();
  const [sent, setSent] = useState<Record<string, true>>({});
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const add = useCallback(
    async (user: { id: string; name?: string; username?: string; avatarUrl?: string | null }) => {
      const result = await sendFriendRequest(user.id, '', { name: user.name ?? '', username: user.username ?? '', avatarUrl: user.avatarUrl ?? '' });
      if (!result.success) {
        const answer = result as { error?: string; message?: string };
        showErrorToast(answer.error || answer.message || t`Could not send that request`);
        return;
      }
      setSent((prev) => ({ ...prev, [user.id]: true }));
      timers.current.push(
        setTimeout(
          () =>
            setSent((prev) => {
              const next = { ...prev };
              delete next[user.id];
              return next;
            }),
          REQUEST_SENT_MS,
        ),
      );
    },
    [t],
  );
  return { add, sentRecently: (id: string) => !!sent[id] };
}

export function FriendSuggestions() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const username = useSnapshot(authState).user?.username ?? '';
  const [loading, setLoading] = useState(true);
  const [suggestions, setSuggestions] = useState<FriendSuggestion[]>([]);
  const [copied, setCopied] = useState(false);
  const { add, sentRecently } = useAddFriend();

  useEffect(() => {
    let live = true;
    void getFriendSuggestions(6).then((found) => {
      if (!live) return;
      setSuggestions(found);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(username);
      setCopied(true);
      setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      showErrorToast(t`Could not copy that`);
    }
  };

  return (
    <div className="home-suggestions" data-testid="friend-suggestions">
      <h3>
        <Trans>Nobody here yet</Trans>
      </h3>
      <p className="home-muted">
        <Trans>Two ways to change that.</Trans>
      </p>
      {loading ? (
        <p className="home-muted">
          <Trans>Looking for people you might know</Trans>
        </p>
      ) : suggestions.length > 0 ? (
        <section className="home-section" aria-label={t`From your servers`}>
          <h4 className="home-section-title">
            <Trans>From your servers</Trans>
          </h4>
          {suggestions.map((person) => {
            const count = person.mutualServers ?? 0;
            return (
              <div key={person.userId} className="home-person" data-testid="friend-suggestion">
                <UserAvatar user={{ id: person.userId, name: person.name, avatarUrl: person.avatarUrl }} userId={person.userId} size="md" showStatus />
                <span className="home-person-text">
                  <span className="home-person-name">{person.name || person.username || <Trans>Velmor member</Trans>}</span>
                  <span className="home-person-sub">{count === 1 ? <Trans>{count} server in common</Trans> : <Trans>{count} servers in common</Trans>}</span>
                </span>
                {sentRecently(person.userId) ? (
                  <span className="home-muted">
                    <Check size={14} aria-hidden="true" /> <Trans>Request sent</Trans>
                  </span>
                ) : (
                  <button
                    type="button"
                    className={buttonPrimary}
                    onClick={() => void add({ id: person.userId, name: person.name, username: person.username, avatarUrl: person.avatarUrl })}
                  >
                    <Trans>Add</Trans>
                  </button>
                )}
              </div>
            );
          })}
        </section>
      ) : null}
      {username ? (
        <div className="home-username">
          <span className="home-section-title">
            <Trans>Your username</Trans>
          </span>
          <span>@{username}</span>
          <button type="button" className={buttonSecondary} onClick={() => void copy()}>
            <Copy size={14} aria-hidden="true" /> {copied ? <Trans>Copied</Trans> : <Trans>Copy</Trans>}
          </button>
          <p className="home-muted">
            <Trans>Send it to someone and they can add you.</Trans>
          </p>
        </div>
      ) : null}
      <div className="home-row">
        <button type="button" className={buttonPrimary} onClick={() => navigate('/dashboard?view=friends&tab=search')}>
          <Trans>Add by username</Trans>
        </button>
        <button type="button" className={buttonSecondary} onClick={() => navigate('/dashboard?view=discover')}>
          <Trans>Browse servers</Trans>
        </button>
      </div>
    </div>
  );
}
