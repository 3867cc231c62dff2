// The event invitation page's pure rules: which actions show, and the date texts.
import type { JoinEvent } from '../../core/calendar/index.ts';

export type EventJoinAction = 'join' | 'goToServer' | 'leave' | 'accept' | 'decline';

/** The actions besides "Go to Dashboard", by the user's role and status. */
export function eventJoinActions(event: Pick<JoinEvent, 'serverId'>, isParticipant: boolean, myStatus: string | null, myRole: string | null): EventJoinAction[] {
  if (myRole === 'creator') return event.serverId ? ['goToServer'] : [];
  if (!isParticipant) return ['join'];
  if (myStatus === 'accepted') return [...(event.serverId ? (['goToServer'] as const) : []), 'leave'];
  return ['accept', 'decline'];
}

const validDate = (text: unknown) => {
  const date = typeof text === 'string' ? new Date(text) : null;
  return date && !Number.isNaN(date.getTime()) ? date : null;
};

/** "Date & Time": weekday, day, month and year, plus hour and minute unless all-day; null without a time ("TBD"). */
export function eventDateText(event: Pick<JoinEvent, 'startTime' | 'allDay'>, locale: string): string | null {
  const start = validDate(event.startTime);
  if (!start) return null;
  const options: Intl.DateTimeFormatOptions = { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' };
  if (!event.allDay) Object.assign(options, { hour: 'numeric', minute: '2-digit' });
  return new Intl.DateTimeFormat(locale, options).format(start);
}

/** The hour and minute of the end, when there is one and the event is not all-day. */
export function eventEndText(event: Pick<JoinEvent, 'endTime' | 'allDay'>, locale: string): string | null {
  const end = validDate(event.endTime);
  if (!end || event.allDay) return null;
  return new Intl.DateTimeFormat(locale, { hour: 'numeric', minute: '2-digit' }).format(end);
}

/** The date tile: short month and day, or null for a calendar icon. */
export function eventTile(event: Pick<JoinEvent, 'startTime'>, locale: string): { month: string; day: string } | null {
  const start = validDate(event.startTime);
  if (!start) return null;
  return { month: new Intl.DateTimeFormat(locale, { month: 'short' }).format(start), day: new Intl.DateTimeFormat(locale, { day: 'numeric' }).format(start) };
}

const nameOf = (value: unknown): string | null => {
  if (typeof value === 'string') return value || null;
  if (value && typeof value === 'object') {
    const record = value as { name?: unknown; username?: unknown };
    if (typeof record.name === 'string' && record.name) return record.name;
    if (typeof record.username === 'string' && record.username) return record.username;
  }
  return null;
};

/** The creator's name or username, else the organizer's name or text. */
export function organizerName(event: Pick<JoinEvent, 'creator' | 'organizer'>): string | null {
  const creator = event.creator && typeof event.creator === 'object' ? nameOf(event.creator) : null;
  return creator ?? nameOf(event.organizer);
}

export function attendingCount(event: Pick<JoinEvent, 'participantCount' | 'participants'>): number {
  if (typeof event.participantCount === 'number') return event.participantCount;
  return Array.isArray(event.participants) ? event.participants.length : 0;
}
