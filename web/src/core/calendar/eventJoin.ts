// The event invitation page's requests: the event with the user's part in it,
// the RSVP and leaving, each answering the texts the page shows.
import { ApiError, apiFetch, API_ENDPOINTS } from '../api/index.ts';
import { isObject, type Json } from '../records/index.ts';

export interface JoinEvent extends Json {
  id?: string;
  serverId?: string;
  title?: string;
  type?: string;
  startTime?: string;
  endTime?: string | null;
  allDay?: boolean;
  location?: string;
  meeting_link?: string;
  description?: string;
  creator?: unknown;
  organizer?: unknown;
  participantCount?: number;
  participants?: unknown[];
}

export interface JoinEventState {
  event: JoinEvent;
  isParticipant: boolean;
  myStatus: string | null;
  myRole: string | null;
}

export type JoinEventLoad =
  | ({ kind: 'ok' } & JoinEventState)
  | { kind: 'denied'; message: string }
  | { kind: 'missing'; message: string }
  | { kind: 'failed'; message: string };

const bodyMessage = (error: ApiError) => {
  const body = error.body;
  return isObject(body) && typeof body.message === 'string' && body.message ? body.message : null;
};

export async function loadJoinEvent(eventId: string, texts: { denied: string; missing: string; failed: string }): Promise<JoinEventLoad> {
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.CALENDAR_GET(eventId));
    const event = (isObject(answer?.event) ? answer.event : (answer ?? {})) as JoinEvent;
    const source = { ...(answer ?? {}), ...event } as Json;
    return {
      kind: 'ok',
      event,
      isParticipant: source.isParticipant === true,
      myStatus: typeof source.myStatus === 'string' ? source.myStatus : null,
      myRole: typeof source.myRole === 'string' ? source.myRole : null,
    };
  } catch (error) {
    if (error instanceof ApiError) {
      if (error.status === 401 || error.status === 403) return { kind: 'denied', message: bodyMessage(error) ?? texts.denied };
      return { kind: 'missing', message: bodyMessage(error) ?? texts.missing };
    }
    return { kind: 'failed', message: texts.failed };
  }
}

/** POSTs an RSVP or a leave; a refusal answers the body's message, else `fallback`; anything else `unexpected`. */
export async function answerEvent(
  eventId: string,
  action: { rsvp: string } | 'leave',
  fallback: string,
  unexpected: string,
): Promise<{ success: true } | { success: false; error: string }> {
  try {
    if (action === 'leave') await apiFetch(API_ENDPOINTS.CALENDAR_LEAVE(eventId), { method: 'POST', body: {} });
    else await apiFetch(API_ENDPOINTS.CALENDAR_RSVP(eventId), { method: 'POST', body: { status: action.rsvp } });
    return { success: true };
  } catch (error) {
    if (error instanceof ApiError) return { success: false, error: bodyMessage(error) ?? fallback };
    return { success: false, error: unexpected };
  }
}
