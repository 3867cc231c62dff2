// The landing page of an event invitation ("/event_join?eventId=<id>"): the
// event, and joining, accepting, declining or leaving it.
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Calendar, Loader2 } from 'lucide-react';
import { useNavigate, useSearchParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { InviteShell } from '../../auth/InviteShell.tsx';
import { authState } from '../../core/auth/index.ts';
import { answerEvent, loadJoinEvent, type JoinEventState } from '../../core/calendar/index.ts';
import { buttonPrimary, buttonSecondary, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { attendingCount, eventDateText, eventEndText, eventJoinActions, eventTile, organizerName } from './eventJoinRules.ts';
import './eventJoin.css';

type View = { kind: 'loading' } | { kind: 'denied' } | { kind: 'missing'; message: string } | ({ kind: 'ok' } & JoinEventState);

export default function EventJoinPage() {
  const { i18n } = useLingui();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const eventId = params.get('eventId') ?? '';
  const { isAuthenticated, user } = useSnapshot(authState);
  const signedIn = isAuthenticated && !!user;
  const [loaded, setLoaded] = useState<{ eventId: string; view: View } | null>(null);
  const view: View = !eventId
    ? { kind: 'missing', message: t`No event ID provided` }
    : loaded?.eventId === eventId
      ? loaded.view
      : { kind: 'loading' };
  const setView = (next: View) => setLoaded({ eventId, view: next });
  const [busy, setBusy] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const returnUrl = `/event_join?eventId=${encodeURIComponent(eventId)}`;

  useEffect(() => {
    if (!eventId || !signedIn) return;
    let live = true;
    void loadJoinEvent(eventId, {
      denied: t`You don't have permission to view this event. You must be a member of the server with view access.`,
      missing: t`Event not found`,
      failed: t`Failed to load event information`,
    }).then((load) => {
      if (!live) return;
      const next: View = load.kind === 'ok' ? load : load.kind === 'denied' ? { kind: 'denied' } : { kind: 'missing', message: load.message };
      setLoaded({ eventId, view: next });
    });
    return () => {
      live = false;
    };
  }, [eventId, signedIn]);

  const toLogin = () => navigate('/login', { state: { returnUrl } });
  const dashboard = (
    <button type="button" className={buttonSecondary} onClick={() => navigate('/dashboard')}>
      <Trans>Go to Dashboard</Trans>
    </button>
  );

  const rsvp = async (status: 'accepted' | 'declined' | 'pending') => {
    if (!authState.isAuthenticated) {
      showErrorToast(t`You must be logged in to RSVP`);
      toLogin();
      return;
    }
    if (view.kind !== 'ok') return;
    setBusy(status);
    const result = await answerEvent(eventId, { rsvp: status }, t`Failed to update RSVP`, t`An unexpected error occurred`);
    setBusy(null);
    if (!result.success) {
      showErrorToast(result.error);
      setNotice(result.error);
      return;
    }
    setNotice(null);
    setView({ ...view, myStatus: status, isParticipant: true, myRole: view.myRole ?? 'participant' });
    showSuccessToast(
      status === 'accepted' ? t`You've accepted the event invitation!` : status === 'declined' ? t`You've declined the event invitation` : t`RSVP updated to pending`,
    );
  };

  const leave = async () => {
    if (!authState.isAuthenticated) {
      showErrorToast(t`You must be logged in`);
      return;
    }
    if (view.kind !== 'ok') return;
    setBusy('leave');
    const result = await answerEvent(eventId, 'leave', t`Failed to leave event`, t`An unexpected error occurred`);
    setBusy(null);
    if (!result.success) {
      showErrorToast(result.error);
      setNotice(result.error);
      return;
    }
    setNotice(null);
    setView({ ...view, isParticipant: false, myStatus: null, myRole: null });
    showSuccessToast(t`You've left the event`);
  };

  let card;
  if (!signedIn && eventId) {
    card = (
      <div className="ej-card" data-testid="event-join-login">
        <h1>
          <Trans>Login Required</Trans>
        </h1>
        <p>
          <Trans>Please log in to view and respond to this event invitation.</Trans>
        </p>
        <button type="button" className={buttonPrimary} onClick={toLogin}>
          <Trans>Log In</Trans>
        </button>
      </div>
    );
  } else if (view.kind === 'loading') {
    card = (
      <div className="ej-card" aria-busy="true">
        <Loader2 className="spin" aria-hidden />
        <p>
          <Trans>Loading event information...</Trans>
        </p>
      </div>
    );
  } else if (view.kind === 'denied') {
    card = (
      <div className="ej-card" data-testid="event-join-denied">
        <h1>
          <Trans>Access Denied</Trans>
        </h1>
        <div className="ej-notice" role="alert">
          <strong>
            <Trans>You don't have permission to view this event.</Trans>
          </strong>
          <p>
            <Trans>You must be a member of the server with view access to see this event.</Trans>
          </p>
        </div>
        {dashboard}
      </div>
    );
  } else if (view.kind === 'missing') {
    card = (
      <div className="ej-card" data-testid="event-join-missing">
        <h1>
          <Trans>Event Not Found</Trans>
        </h1>
        <p>{view.message || t`This event doesn't exist.`}</p>
        {dashboard}
      </div>
    );
  } else {
    const { event, isParticipant, myStatus, myRole } = view;
    const tile = eventTile(event, i18n.locale);
    const date = eventDateText(event, i18n.locale);
    const ends = eventEndText(event, i18n.locale);
    const organizer = organizerName(event);
    const spinner = (name: string) => busy === name && <Loader2 className="spin" size={14} aria-hidden />;
    const disabled = busy !== null;
    const actions = eventJoinActions(event, isParticipant, myStatus, myRole).map((action) => {
      switch (action) {
        case 'join':
          return (
            <button key={action} type="button" className={buttonPrimary} disabled={disabled} onClick={() => void rsvp('accepted')}>
              {spinner('accepted')}
              <Trans>Join Event</Trans>
            </button>
          );
        case 'goToServer':
          return (
            <button key={action} type="button" className={buttonPrimary} disabled={disabled} onClick={() => navigate(`/servers/${event.serverId}`)}>
              <Trans>Go to Server</Trans>
            </button>
          );
        case 'leave':
          return (
            <button key={action} type="button" className={buttonSecondary} disabled={disabled} onClick={() => void leave()}>
              {spinner('leave')}
              <Trans>Leave Event</Trans>
            </button>
          );
        case 'accept':
          return (
            <button key={action} type="button" className={buttonPrimary} disabled={disabled} onClick={() => void rsvp('accepted')}>
              {spinner('accepted')}
              <Trans>Accept</Trans>
            </button>
          );
        default:
          return (
            <button key={action} type="button" className={buttonSecondary} disabled={disabled || myStatus === 'declined'} onClick={() => void rsvp('declined')}>
              {spinner('declined')}
              {myStatus === 'declined' ? <Trans>Declined</Trans> : <Trans>Decline</Trans>}
            </button>
          );
      }
    });
    card = (
      <div className="ej-card ej-card--event" data-testid="event-join-card">
        <div className="ej-head">
          <div className="ej-tile" aria-hidden>
            {tile ? (
              <>
                <span className="ej-tile__month">{tile.month}</span>
                <span className="ej-tile__day">{tile.day}</span>
              </>
            ) : (
              <Calendar />
            )}
          </div>
          <div>
            <p className="ej-eyebrow">{myRole === 'creator' ? t`Your event` : isParticipant ? t`Event invitation` : t`You're invited to`}</p>
            <h1>{event.title}</h1>
            <p className="ej-type">
              {event.type}
              {myRole === 'creator' && (
                <span className="ej-badge">
                  <Trans>Event Creator</Trans>
                </span>
              )}
            </p>
          </div>
        </div>
        <dl className="ej-facts">
          <dt>
            <Trans>Date & Time</Trans>
          </dt>
          <dd data-testid="event-join-date">
            {date ?? t`TBD`}
            {ends && <span className="ej-ends">{t`Ends at ${ends}`}</span>}
          </dd>
          {(event.location || event.meeting_link) && (
            <>
              <dt>
                <Trans>Location</Trans>
              </dt>
              <dd>{event.location || event.meeting_link}</dd>
            </>
          )}
          {organizer && (
            <>
              <dt>
                <Trans>Organizer</Trans>
              </dt>
              <dd>{organizer}</dd>
            </>
          )}
          <dt>
            <Trans>Participants</Trans>
          </dt>
          <dd>{t`${attendingCount(event)} attending`}</dd>
          {event.description && (
            <>
              <dt>
                <Trans>Description</Trans>
              </dt>
              <dd>{event.description}</dd>
            </>
          )}
        </dl>
        {notice && (
          <p className="ej-notice" role="alert">
            {notice}
          </p>
        )}
        <div className="ej-actions">
          {actions}
          {dashboard}
        </div>
      </div>
    );
  }

  return (
    <InviteShell isLoggedOut={!signedIn} deepPath={`event_join?eventId=${encodeURIComponent(eventId)}`} returnUrl={returnUrl}>
      <div className="ej-page" data-testid="event-join-page">
        {card}
      </div>
    </InviteShell>
  );
}
