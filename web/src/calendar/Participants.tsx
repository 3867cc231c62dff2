// The participants of an event, page by page with a search, and for editors
// removing participants and adding members of the server.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { addParticipant, getParticipants, removeParticipant, searchEventMembers, type Participant } from '../core/calendar/index.ts';
import { getCachedProfile } from '../core/profiles/index.ts';
import type { ServerMember } from '../core/records/index.ts';
import { serverStoreState } from '../core/servers/index.ts';
import { buttonGhost, buttonSecondary, showErrorToast, showSuccessToast, textField, UserAvatar } from '../shell/ui/index.ts';

const PAGE_SIZE = 20;
const SEARCH_DELAY_MS = 300;

function useDebounced<T>(value: T, delay: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

const contains = (value: unknown, needle: string) => typeof value === 'string' && value.toLowerCase().includes(needle);

interface Props {
  eventId: string;
  serverId: string;
  userId: string | null;
  creatorId: string | null;
  canEdit: boolean;
  /** Bumped by the details view to read the list again (after joining or leaving). */
  reloadKey: number;
  onChanged: () => void;
}

export function Participants({ eventId, serverId, userId, creatorId, canEdit, reloadKey, onChanged }: Props) {
  const { t } = useLingui();
  const { serverMembers } = useSnapshot(serverStoreState);
  const [search, setSearch] = useState('');
  const query = useDebounced(search.trim(), SEARCH_DELAY_MS);
  const [rows, setRows] = useState<Participant[]>([]);
  const [page, setPage] = useState(1);
  const [more, setMore] = useState(false);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);

  const load = async (wanted: number) => {
    const ticket = (latest.current += 1);
    const result = await getParticipants(eventId, { search: query || undefined, page: wanted, limit: PAGE_SIZE });
    // Only the latest request is applied.
    if (ticket !== latest.current) return;
    setLoading(false);
    if (!result.success) {
      setFailed(true);
      return;
    }
    setFailed(false);
    setRows((current) => (wanted === 1 ? result.participants : [...current, ...result.participants]));
    setPage(wanted);
    setMore(result.hasNext || (result.total !== null && result.total > wanted * PAGE_SIZE));
  };

  useEffect(() => {
    const first = async () => load(1);
    void first();
    // Reads again when the search settles or the owner asks.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [eventId, query, reloadKey]);

  const needle = query.toLowerCase();
  const shown = rows
    .map((row) => {
      const member = serverMembers.find((entry) => entry.userId === row.userId);
      const profile = getCachedProfile(row.userId, serverId);
      return {
        ...row,
        display: member?.nickname || profile?.name || row.name || t`Unknown User`,
        avatar: member?.serverAvatar || profile?.avatarUrl || row.avatar || '',
        online: member?.isOnline ?? profile?.isOnline ?? false,
        email: member?.email,
      };
    })
    .filter((row) => !needle || contains(row.display, needle) || contains(row.name, needle) || contains(row.username, needle) || contains(row.email, needle));

  const remove = async (target: string) => {
    if (target === creatorId) {
      showErrorToast(t`The event creator can't be removed.`);
      return;
    }
    const result = await removeParticipant(eventId, target);
    if (result.success) {
      showSuccessToast(t`Participant removed from event`);
      onChanged();
      void load(1);
    } else showErrorToast(t`Couldn't remove participant. Try again.`);
  };

  return (
    <div className="cal-people" data-testid="participant-list">
      <input
        className={textField}
        type="search"
        value={search}
        placeholder={t`Search participants...`}
        aria-label={t`Search participants`}
        onChange={(event) => setSearch(event.target.value)}
      />
      {failed ? (
        <p className="cal-muted" role="alert">
          <Trans>Couldn't load participants. Try refreshing.</Trans>
        </p>
      ) : !loading && shown.length === 0 ? (
        <p className="cal-muted">{query ? <Trans>No participants found</Trans> : <Trans>No participants yet</Trans>}</p>
      ) : (
        <ul className="cal-people__list">
          {shown.map((row) => (
            <li key={row.userId} className="cal-people__row" data-testid="participant-row">
              <UserAvatar user={{ id: row.userId, avatarUrl: row.avatar, name: row.display }} size="xs" />
              <span className={row.online ? 'cal-dot cal-dot--on' : 'cal-dot'} aria-hidden="true" />
              <span className="cal-people__name">
                {row.display}
                {row.userId === userId && (
                  <span className="cal-muted">
                    {' '}
                    <Trans>(You)</Trans>
                  </span>
                )}
              </span>
              {row.role === 'creator' && (
                <span className="cal-tag">
                  <Trans>Host</Trans>
                </span>
              )}
              {row.username && <span className="cal-muted">@{row.username}</span>}
              {row.status !== 'accepted' && <span className="cal-tag">{row.status}</span>}
              {canEdit && row.role !== 'creator' && row.userId !== userId && (
                <button type="button" className={buttonGhost} onClick={() => void remove(row.userId)}>
                  <Trans>Remove participant</Trans>
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {more && !failed && (
        <button type="button" className={buttonSecondary} disabled={loading} onClick={() => {
            setLoading(true);
            void load(page + 1);
          }}>
          {loading ? <Trans>Loading more...</Trans> : <Trans>Load more participants...</Trans>}
        </button>
      )}
      {canEdit && (
        <AddParticipant
          eventId={eventId}
          serverId={serverId}
          listed={rows.map((row) => row.userId)}
          onAdded={() => {
            onChanged();
            void load(1);
          }}
        />
      )}
    </div>
  );
}

function AddParticipant({ eventId, serverId, listed, onAdded }: { eventId: string; serverId: string; listed: string[]; onAdded: () => void }) {
  const { t } = useLingui();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const query = useDebounced(text.trim(), SEARCH_DELAY_MS);
  const [found, setFound] = useState<ServerMember[] | null>(null);
  const [searching, setSearching] = useState(false);

  useEffect(() => {
    if (!open || query.length < 2) return;
    const controller = new AbortController();
    const run = async () => {
      setSearching(true);
      const result = await searchEventMembers(serverId, query, controller.signal);
      if (controller.signal.aborted) return;
      setSearching(false);
      setFound(result.success ? result.members : []);
    };
    void run();
    return () => controller.abort();
  }, [open, query, serverId]);

  if (!open) {
    return (
      <button type="button" className={buttonSecondary} onClick={() => setOpen(true)}>
        <Trans>Add Participant</Trans>
      </button>
    );
  }
  const candidates = (query.length >= 2 ? (found ?? []) : []).filter((member) => !listed.includes(member.userId));
  const add = async (member: ServerMember) => {
    const result = await addParticipant(eventId, member.userId);
    if (result.success) {
      showSuccessToast(t`Participant added to event`);
      setOpen(false);
      setText('');
      onAdded();
    } else showErrorToast(t`Couldn't add participant. Try again.`);
  };
  return (
    <div className="cal-add">
      <div className="cal-add__bar">
        <input
          className={textField}
          type="search"
          autoFocus
          value={text}
          placeholder={t`Search server members...`}
          aria-label={t`Search server members`}
          onChange={(event) => setText(event.target.value)}
        />
        <button type="button" className={buttonGhost} onClick={() => setOpen(false)}>
          <Trans>Cancel</Trans>
        </button>
      </div>
      {query.length < 2 ? (
        <p className="cal-muted">
          <Trans>Type at least 2 characters</Trans>
        </p>
      ) : searching ? (
        <p className="cal-muted">
          <Trans>Searching...</Trans>
        </p>
      ) : candidates.length === 0 ? (
        <p className="cal-muted">
          <Trans>No members found</Trans>
        </p>
      ) : (
        <ul className="cal-people__list">
          {candidates.map((member) => (
            <li key={member.userId}>
              <button type="button" className="cal-add__member" onClick={() => void add(member)}>
                <span>{member.nickname || member.name || t`Unknown`}</span>
                {member.username && <span className="cal-muted">@{member.username}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
