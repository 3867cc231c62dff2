// A calendar channel: its events in a month, week or day grid, with the
// editor and the details of an event.
import { useEffect, useMemo, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronLeft, ChevronRight, Plus } from 'lucide-react';
import { useNavigate } from 'react-router';
import {
  addDays,
  EVENT_COLORS,
  eventState,
  eventsStartingOn,
  getEventsForChannel,
  monthGrid,
  sameDay,
  slotPlacement,
  subscribeToEvents,
  useEventStore,
  weekDays,
} from '../core/calendar/index.ts';
import { logger } from '../core/logger.ts';
import type { CalendarEvent } from '../core/records/index.ts';
import { eventKey, markChannelAsRead, updateChannelUnreadCount } from '../core/unread/index.ts';
import { useMediaQuery } from '../shell/layout/useMediaQuery.ts';
import { MOBILE_MAX_WIDTH } from '../shell/styles/tokens.ts';
import { buttonGhost, buttonPrimary, buttonSecondary, cx, showErrorToast } from '../shell/ui/index.ts';
import { useEventAccess } from './eventAccess.ts';
import { EventDetails } from './EventDetails.tsx';
import { EventEditor, newEventTimes, type EditorTarget } from './EventEditor.tsx';
import './calendar.css';

const log = logger('Calendar');

export type CalendarView = 'month' | 'week' | 'day';

export interface CalendarProps {
  serverId: string;
  channelId: string;
  channelName?: string;
}

const HOURS = Array.from({ length: 24 }, (_, hour) => hour);

/** The date one period before or after. */
export function stepDate(date: Date, view: CalendarView, direction: 1 | -1): Date {
  if (view === 'month') return new Date(date.getFullYear(), date.getMonth() + direction, 1);
  return addDays(date, view === 'week' ? 7 * direction : direction);
}

function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function Calendar({ serverId, channelId }: CalendarProps) {
  const { t, i18n } = useLingui();
  const navigate = useNavigate();
  const mobile = useMediaQuery(`(max-width: ${MOBILE_MAX_WIDTH}.98px)`);
  const { filteredEvents } = useEventStore();
  const access = useEventAccess(serverId, channelId);
  const now = useNow();
  const [view, setView] = useState<CalendarView>('month');
  const [shown, setShown] = useState(() => new Date());
  const [editor, setEditor] = useState<EditorTarget | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  const events = filteredEvents as readonly CalendarEvent[];
  const openEvent = openId ? (events.find((event) => event.id === openId) ?? null) : null;

  useEffect(() => {
    let live = true;
    void getEventsForChannel(serverId, channelId).then((result) => {
      if (!live) return;
      if (!result.success) {
        log.warn('Failed to load events:', result.error);
        return;
      }
      void markChannelAsRead(channelId).catch((error: unknown) => log.warn('Failed to mark the channel read:', error));
      updateChannelUnreadCount(eventKey(serverId), 0, serverId);
    });
    return () => {
      live = false;
    };
  }, [serverId, channelId]);

  useEffect(() => {
    subscribeToEvents(serverId);
    return () => eventState.unsubscribeRealtime?.();
  }, [serverId]);

  const title = new Intl.DateTimeFormat(i18n.locale, { month: 'long', year: 'numeric' }).format(shown);
  const weekdayNames = useMemo(() => {
    const narrow = new Intl.DateTimeFormat(i18n.locale, { weekday: 'narrow' });
    return weekDays(new Date(2026, 0, 4)).map((day) => narrow.format(day));
  }, [i18n.locale]);
  const hourLabel = useMemo(() => new Intl.DateTimeFormat(i18n.locale, { hour: 'numeric' }), [i18n.locale]);

  const startEditor = (target: EditorTarget) => {
    if (!access.canCreate) {
      showErrorToast(t`You don't have permission to create events. Ask an admin for access.`);
      return;
    }
    setEditor(target);
  };

  const pressDay = (day: Date) => startEditor(newEventTimes(day));
  const pressSlot = (day: Date, hour: number) => {
    const start = new Date(day.getFullYear(), day.getMonth(), day.getDate(), hour);
    startEditor({ start, end: new Date(start.getTime() + 3_600_000) });
  };

  const chip = (event: CalendarEvent) => (
    <button
      key={event.id}
      type="button"
      className="cal-chip"
      data-testid="calendar-event"
      onClick={(click) => {
        click.stopPropagation();
        setOpenId(event.id);
      }}
    >
      <span className="cal-chip__dot" style={{ background: event.color || EVENT_COLORS[0] }} aria-hidden="true" />
      <span className="cal-chip__title">{event.title}</span>
    </button>
  );

  const month = () => {
    const cells = monthGrid(shown.getFullYear(), shown.getMonth());
    const limit = mobile ? 2 : 3;
    return (
      <div className="cal-month" role="grid" data-testid="calendar-month">
        {weekdayNames.map((name, index) => (
          <div key={index} className="cal-month__weekday" role="columnheader">
            {name}
          </div>
        ))}
        {cells.map((day) => {
          const dayEvents = eventsStartingOn(events, day);
          const outside = day.getMonth() !== shown.getMonth();
          return (
            <div
              key={day.toISOString()}
              role="gridcell"
              tabIndex={0}
              className={cx('cal-month__cell', outside && 'cal-month__cell--outside', sameDay(day, now) && 'cal-month__cell--today')}
              data-date={`${day.getFullYear()}-${day.getMonth() + 1}-${day.getDate()}`}
              onClick={() => pressDay(day)}
              onKeyDown={(key) => {
                if (key.key === 'Enter' || key.key === ' ') {
                  key.preventDefault();
                  pressDay(day);
                }
              }}
            >
              <span className="cal-month__date">{day.getDate()}</span>
              {dayEvents.slice(0, limit).map(chip)}
              {dayEvents.length > limit && (
                <span className="cal-muted">
                  <Trans>+{dayEvents.length - limit} more</Trans>
                </span>
              )}
            </div>
          );
        })}
      </div>
    );
  };

  const hours = (days: Date[], week: boolean) => (
    <div className={cx('cal-hours', week ? 'cal-hours--week' : 'cal-hours--day')} data-testid={week ? 'calendar-week' : 'calendar-day'}>
      <div className="cal-hours__corner" />
      {days.map((day) => (
        <div key={day.toISOString()} className={cx('cal-hours__head', sameDay(day, now) && 'cal-hours__head--today')}>
          {new Intl.DateTimeFormat(i18n.locale, { weekday: 'short', day: 'numeric' }).format(day)}
        </div>
      ))}
      {HOURS.map((hour) => (
        <div key={hour} className="cal-hours__row">
          <div className="cal-hours__label">{hourLabel.format(new Date(2026, 0, 1, hour))}</div>
          {days.map((day) => (
            <div key={day.toISOString()} className="cal-hours__slot" data-hour={hour} onClick={() => pressSlot(day, hour)}>
              {events.map((event) => {
                const place = slotPlacement(event, day, hour);
                if (!place) return null;
                return (
                  <button
                    key={event.id}
                    type="button"
                    className="cal-block"
                    data-testid="calendar-event"
                    style={{
                      top: `${place.top * 100}%`,
                      height: `${place.height * 100}%`,
                      width: week ? '90%' : undefined,
                      background: event.color || EVENT_COLORS[0],
                    }}
                    onClick={(click) => {
                      click.stopPropagation();
                      setOpenId(event.id);
                    }}
                  >
                    <span className="cal-block__title">{event.title}</span>
                    {!week && event.location && <span className="cal-block__place">{event.location}</span>}
                  </button>
                );
              })}
              {sameDay(day, now) && now.getHours() === hour && <div className="cal-now" style={{ top: `${(now.getMinutes() / 60) * 100}%` }} />}
            </div>
          ))}
        </div>
      ))}
    </div>
  );

  return (
    <div className="cal" data-testid="calendar">
      <header className="cal-head">
        {mobile && (
          <button type="button" className={buttonGhost} onClick={() => navigate(`/servers/${serverId}`)}>
            <Trans>Back to channels</Trans>
          </button>
        )}
        <h2 className="cal-head__title" aria-live="polite">
          {title}
        </h2>
        <div className="cal-tabs" role="tablist" aria-label={t`Calendar view`}>
          {(['month', 'week', 'day'] as const).map((option) => (
            <button key={option} type="button" role="tab" aria-selected={view === option} className={cx('cal-tab', view === option && 'cal-tab--on')} onClick={() => setView(option)}>
              {option === 'month' ? <Trans>Month</Trans> : option === 'week' ? <Trans>Week</Trans> : <Trans>Day</Trans>}
            </button>
          ))}
        </div>
        <div className="cal-nav">
          <button type="button" className={buttonGhost} aria-label={t`Previous`} title={t`Previous`} onClick={() => setShown((date) => stepDate(date, view, -1))}>
            <ChevronLeft size={16} aria-hidden="true" />
          </button>
          <button type="button" className={buttonSecondary} onClick={() => setShown(new Date())}>
            <Trans>Today</Trans>
          </button>
          <button type="button" className={buttonGhost} aria-label={t`Next`} title={t`Next`} onClick={() => setShown((date) => stepDate(date, view, 1))}>
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>
        <button
          type="button"
          className={buttonPrimary}
          disabled={!access.canCreate}
          title={access.canCreate ? undefined : t`You don't have permission to create events`}
          onClick={() => startEditor(newEventTimes(view === 'month' ? null : shown))}
        >
          <Plus size={14} aria-hidden="true" />
          <Trans>New</Trans>
        </button>
      </header>
      <div className="cal-body">{view === 'month' ? month() : view === 'week' ? hours(weekDays(shown), true) : hours([shown], false)}</div>
      {editor && <EventEditor target={editor} serverId={serverId} channelId={channelId} userId={access.userId} onClose={() => setEditor(null)} />}
      {openEvent && !editor && (
        <EventDetails
          event={openEvent}
          serverId={serverId}
          channelId={channelId}
          userId={access.userId}
          canEdit={access.canEdit(openEvent)}
          onEdit={() => setEditor({ event: openEvent })}
          onClose={() => setOpenId(null)}
        />
      )}
    </div>
  );
}
