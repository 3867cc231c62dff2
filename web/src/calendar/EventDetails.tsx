// One event's details: when and where, the participants, and joining,
// leaving, editing and deleting.
import { useState } from 'react';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { deleteEvent, getEventsForChannel, joinEvent, leaveEvent } from '../core/calendar/index.ts';
import type { CalendarEvent } from '../core/records/index.ts';
import { buttonDanger, buttonPrimary, buttonSecondary, Modal, showConfirm, showErrorToast, showSuccessToast } from '../shell/ui/index.ts';
import { isParticipant, maxParticipantsOf, participantCountOf } from './eventAccess.ts';
import { Participants } from './Participants.tsx';

interface Props {
  event: CalendarEvent;
  serverId: string;
  channelId: string;
  userId: string | null;
  canEdit: boolean;
  onEdit: () => void;
  onClose: () => void;
}

const text = (value: unknown) => (typeof value === 'string' && value ? value : null);

export function EventDetails({ event, serverId, channelId, userId, canEdit, onEdit, onClose }: Props) {
  const { t, i18n } = useLingui();
  const [busy, setBusy] = useState(false);
  const [override, setOverride] = useState<{ joined: boolean; count: number } | null>(null);
  const [expanded, setExpanded] = useState(false);
  const [reloadKey, setReloadKey] = useState(0);
  const joined = override?.joined ?? isParticipant(event, userId);
  const participantCount = override?.count ?? participantCountOf(event);
  const max = maxParticipantsOf(event);
  const full = max !== null && participantCount >= max;
  const start = text(event.startTime) ? new Date(event.startTime) : null;
  const end = text(event.endTime) ? new Date(event.endTime) : null;
  const dateText = start
    ? new Intl.DateTimeFormat(i18n.locale, { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' }).format(start)
    : null;
  const timeFormat = new Intl.DateTimeFormat(i18n.locale, { hour: 'numeric', minute: '2-digit', hour12: true });
  const creatorId = text(event.creatorId) ?? text(event.authorId);

  const toggleJoin = async () => {
    setBusy(true);
    const leaving = joined;
    setOverride({ joined: !leaving, count: Math.max(0, participantCount + (leaving ? -1 : 1)) });
    const result = leaving ? await leaveEvent(event.id) : await joinEvent(event.id);
    setBusy(false);
    if (!result.success) {
      setOverride(null);
      showErrorToast(t`Couldn't update your RSVP. Try again.`);
      return;
    }
    showSuccessToast(leaving ? t`You left the event` : t`You joined the event`);
    await getEventsForChannel(serverId, channelId);
    setOverride(null);
    setReloadKey((key) => key + 1);
  };

  const remove = async () => {
    const answer = await showConfirm(t`Delete event`, t`"${event.title}" is gone for everyone. This can't be undone.`, t`Delete event`);
    if (!answer.isConfirmed) return;
    const result = await deleteEvent(event.id);
    if (result.success) {
      showSuccessToast(t`Event deleted`);
      onClose();
    } else showErrorToast(t`Couldn't delete event. Check your permissions and try again.`);
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      size="md"
      title={event.title}
      footer={
        <>
          <button type="button" className={buttonPrimary} disabled={busy || (!joined && full)} onClick={() => void toggleJoin()} data-testid="event-join">
            {busy ? <Trans>Working…</Trans> : joined ? <Trans>Leave event</Trans> : <Trans>Join event</Trans>}
          </button>
          {canEdit && (
            <button type="button" className={buttonSecondary} onClick={onEdit}>
              <Trans>Edit</Trans>
            </button>
          )}
          {canEdit && (
            <button type="button" className={buttonDanger} onClick={() => void remove()}>
              <Trans>Delete</Trans>
            </button>
          )}
        </>
      }
    >
      <div className="cal-details" data-testid="event-details">
        {text(event.type) && <p className="cal-tag">{event.type}</p>}
        <section>
          <h3>
            <Trans>Date & Time</Trans>
          </h3>
          {dateText && start ? (
            <p>
              {dateText}
              <br />
              {timeFormat.format(start)}
              {end && !Number.isNaN(end.getTime()) ? ` – ${timeFormat.format(end)}` : ''}
            </p>
          ) : (
            <p className="cal-muted">
              <Trans>No date set</Trans>
            </p>
          )}
        </section>
        {event.location && (
          <section>
            <h3>
              <Trans>Location</Trans>
            </h3>
            <p>{event.location}</p>
          </section>
        )}
        {event.description && (
          <section>
            <h3>
              <Trans>Description</Trans>
            </h3>
            <p className="cal-details__text">{event.description}</p>
          </section>
        )}
        <section>
          <h3>
            <button type="button" className="cal-details__toggle" aria-expanded={expanded} onClick={() => setExpanded((open) => !open)}>
              <Trans>Participants</Trans>
            </button>
          </h3>
          <p data-testid="participant-count">
            {max !== null ? (
              <Trans>
                {participantCount} of {max}
              </Trans>
            ) : (
              <Plural value={participantCount} one="# person" other="# people" />
            )}
          </p>
          {expanded && (
            <Participants
              eventId={event.id}
              serverId={serverId}
              userId={userId}
              creatorId={creatorId}
              canEdit={canEdit}
              reloadKey={reloadKey}
              onChanged={() => void getEventsForChannel(serverId, channelId)}
            />
          )}
        </section>
      </div>
    </Modal>
  );
}
