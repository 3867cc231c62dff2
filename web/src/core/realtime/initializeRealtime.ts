// The realtime start-up, run once per page after sign-in: fills the router's
// context, registers every domain's processors in their fixed order, connects
// the router to the socket service, keeps the context's user id in step with
// the session, and starts the automatic read acknowledgement. A second call
// (a sign-out and a new sign-in) only refreshes the context, so nothing is
// ever registered twice; processors read the current user from the context or
// the stores, never from values captured at registration.
import type { QueryClient } from '@tanstack/react-query';
import { subscribe } from 'valtio';
import { authState } from '../auth/authState.ts';
import { forceLocalLogout } from '../auth/session.ts';
import { logger } from '../logger.ts';
import { markUnderageSignout } from '../../shell/util/birthYear.ts';
import { registerFriendProcessors } from '../friends/index.ts';
import { registerNotificationProcessors } from '../inbox/index.ts';
import { registerMemberProcessors } from '../members/index.ts';
import { registerPresenceProcessors } from '../people/index.ts';
import { registerUserProcessors } from '../profiles/index.ts';
import { registerTypingProcessors } from '../typing/index.ts';
import { registerAppUpdateProcessors } from './appUpdateProc.ts';
import { eventRouter, type EventRouter } from './eventRouter.ts';
import { setCurrentUserId, startAutoAck } from './featureHooks.ts';
import { SOCKET_EVENTS } from './socketEvents.ts';
import { socketService } from './socketService.ts';

const log = logger('Realtime');

/** Ends the session when the server says so; an under-age ban leaves a notice for the sign-in page. */
export function registerForceLogoutProcessor(router: EventRouter): void {
  router.register(SOCKET_EVENTS.FORCE_LOGOUT, (payload) => {
    const given = typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>).reason : undefined;
    const reason = typeof given === 'string' && given ? given : 'account_banned';
    log.warn(`Received FORCE_LOGOUT (${reason})`);
    if (reason === 'account_underage') markUnderageSignout();
    forceLocalLogout(`server: ${reason}`);
  });
}

/**
 * Every domain's registration, in dispatch order: where an event has several
 * processors, they run in this order. A domain that arrives adds its line at
 * its place below.
 */
export const PROCESSOR_GROUPS: readonly (readonly [name: string, register: (router: EventRouter) => void])[] = [
  // messageProc: messages, reactions, thread summaries, full sync
  // channelProc: channels and categories
  // serverProc: servers, members, tags, screening
  // taskProc: tasks
  // calendarProc: calendar events
  ['friendProc', registerFriendProcessors],
  // callProc: direct calls
  // voiceProc: voice states and voice connections
  // loungeProc: game lounges (also on reconnection)
  // permissionProc: permissions
  // readyProc: the session bundle and its failure
  ['presenceProc', registerPresenceProcessors],
  ['notificationProc', registerNotificationProcessors],
  // countProc: unread counts
  ['typingProc', registerTypingProcessors],
  // threadProc: forum threads
  ['userProc', registerUserProcessors],
  // mojoProc: reputation points
  ['MemberProc', registerMemberProcessors],
  // reconnectProc: refetch after a reconnection
  ['appUpdateProc', registerAppUpdateProcessors],
  ['forceLogout', registerForceLogoutProcessor],
];

let initialized = false;

const currentUserId = (): string => authState.user?.$id ?? '';

export function initializeRealtime(queryClient: QueryClient | null): EventRouter {
  if (initialized) {
    log.debug('Already initialized, updating context only');
    eventRouter.setContext({ userId: currentUserId(), queryClient });
    return eventRouter;
  }
  log.info('Initializing realtime event system');
  eventRouter.setContext({ userId: currentUserId(), queryClient });

  for (const [, register] of PROCESSOR_GROUPS) register(eventRouter);

  socketService.setRouter((event, payload) => eventRouter.dispatch(event, payload));

  if (authState.user) setCurrentUserId(currentUserId());
  let lastUserId = currentUserId();
  subscribe(authState, () => {
    const userId = currentUserId();
    if (userId === lastUserId) return;
    lastUserId = userId;
    eventRouter.setContext({ userId });
    setCurrentUserId(userId || null);
  });

  startAutoAck();

  initialized = true;
  log.info('Realtime event system ready');
  return eventRouter;
}
