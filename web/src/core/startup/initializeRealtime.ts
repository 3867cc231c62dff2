// The realtime start-up, run once per page after sign-in: fills the router's
// context, registers every domain's processors in their fixed order, connects
// the router to the socket service, keeps the context's user id in step with
// the session, and starts the automatic read acknowledgement. A second call
// (a sign-out and a new sign-in) only refreshes the context, so nothing is
// ever registered twice; processors read the current user from the context or
// the stores, never from values captured at registration.
//
// When the signed-in user goes away (sign-out, forced or not) or another user
// takes the page, the data stores of the previous one are emptied, so nothing
// of one account is ever shown to the next before its own bundle arrives.
import type { QueryClient } from '@tanstack/react-query';
import { subscribe } from 'valtio';
import { authState } from '../auth/index.ts';
import { forceLocalLogout } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { markUnderageSignout } from '../../shell/util/birthYear.ts';
import { registerFriendProcessors } from '../friends/index.ts';
import { registerNotificationProcessors } from '../inbox/index.ts';
import { registerMemberProcessors, resetMemberActions, resetMemberProcessor } from '../members/index.ts';
import { registerMessageProcessors, startAutoAck } from '../messages/index.ts';
import { registerPresenceProcessors } from '../people/index.ts';
import { registerPermissionProcessors, resetPermissionStore } from '../permissions/index.ts';
import { registerUserProcessors } from '../profiles/index.ts';
import {
  clearAllData,
  clearMemberLists,
  registerChannelProcessors,
  registerReadyProcessors,
  registerReconnectProcessors,
  registerServerProcessors,
  resetServerFields,
} from '../servers/index.ts';
import { registerCalendarProcessors } from '../calendar/index.ts';
import { registerTaskProcessors, resetTaskState } from '../tasks/index.ts';
import { registerThreadProcessors, resetThreadState } from '../threads/index.ts';
import { registerTypingProcessors } from '../typing/index.ts';
import { registerCountProcessors } from '../unread/index.ts';
import { registerAppUpdateProcessors, SOCKET_EVENTS, socketService } from '../realtime/index.ts';
import { eventRouter, setProcessorQueryClient, setSocketLink, type EventRouter } from '../router/index.ts';
import { registerCallProcessors, registerVoiceProcessors, setCurrentUserId } from '../../voice/index.ts';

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
  ['messageProc', registerMessageProcessors],
  ['channelProc', registerChannelProcessors],
  ['serverProc', registerServerProcessors],
  ['taskProc', registerTaskProcessors],
  ['calendarProc', registerCalendarProcessors],
  ['friendProc', registerFriendProcessors],
  ['callProc', registerCallProcessors],
  ['voiceProc', registerVoiceProcessors],
  // loungeProc: game lounges (also on reconnection)
  ['permissionProc', registerPermissionProcessors],
  ['readyProc', registerReadyProcessors],
  ['presenceProc', registerPresenceProcessors],
  ['notificationProc', registerNotificationProcessors],
  ['countProc', registerCountProcessors],
  ['typingProc', registerTypingProcessors],
  ['threadProc', registerThreadProcessors],
  ['userProc', registerUserProcessors],
  // mojoProc: reputation points
  ['MemberProc', registerMemberProcessors],
  ['reconnectProc', registerReconnectProcessors],
  ['appUpdateProc', registerAppUpdateProcessors],
  ['forceLogout', registerForceLogoutProcessor],
];

let initialized = false;

const currentUserId = (): string => authState.user?.$id ?? '';

/** Empties what the data stores hold of the signed-in user: servers, channels, selection, unread state, member lists, permissions. */
export function clearSessionData(): void {
  clearAllData();
  clearMemberLists();
  resetMemberActions();
  resetMemberProcessor();
  resetServerFields([
    'unreadCounts',
    'serverUnreadTotals',
    'dmUnreadCounts',
    'mentionCounts',
    'localReadMessageIds',
    'lastReadAt',
    'readStatesHydrated',
    'error',
  ]);
  resetPermissionStore();
  resetTaskState();
  resetThreadState();
}

function setContext(queryClient: QueryClient | null): void {
  eventRouter.setContext({ userId: currentUserId(), queryClient });
  // Handlers that run outside the router (a store action's follow-up) read the cache from here.
  setProcessorQueryClient(queryClient);
}

export function initializeRealtime(queryClient: QueryClient | null): EventRouter {
  if (initialized) {
    log.debug('Already initialized, updating context only');
    setContext(queryClient);
    return eventRouter;
  }
  log.info('Initializing realtime event system');
  setContext(queryClient);

  for (const [, register] of PROCESSOR_GROUPS) register(eventRouter);

  setSocketLink({
    emit: (event, payload) => {
      socketService.emit(event, payload);
    },
    setActiveServer: (serverId) => socketService.setActiveServer(serverId),
  });
  socketService.setRouter((event, payload) => eventRouter.dispatch(event, payload));

  if (authState.user) setCurrentUserId(currentUserId());
  let lastUserId = currentUserId();
  subscribe(authState, () => {
    const userId = currentUserId();
    if (userId === lastUserId) return;
    const previous = lastUserId;
    lastUserId = userId;
    if (previous) {
      log.debug('Signed-in user changed, clearing the data stores');
      clearSessionData();
    }
    eventRouter.setContext({ userId });
    setCurrentUserId(userId || null);
  });

  startAutoAck();

  initialized = true;
  log.info('Realtime event system ready');
  return eventRouter;
}
