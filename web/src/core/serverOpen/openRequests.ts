// What opening a server asks the back end for, sent together as the open
// starts rather than by each part of the server view as it mounts: the newest
// page of the text channel it opens on and the first window of its live
// member list. The channels' read state needs no request: it comes with the
// session bundle. The member panel, when it mounts, takes the early window as
// its own first one. A pointer that rests on a server in the rail starts that
// channel's newest page early; one that only passes over it starts nothing.
import { onSignOut } from '../lifecycle/index.ts';
import { fetchInitialMessages } from '../messages/index.ts';
import { askMemberRows, clearMemberList } from '../members/index.ts';
import { serverStoreState } from '../serverStore/index.ts';

/** How long the pointer rests on a server before its channel's page is asked for. */
export const HOVER_REST_MS = 100;

export interface ServerOpen {
  /** The channel the server opens on, when known. Only a text channel's page is asked for. */
  channelId: string | null;
  /** The member list's first window (rows 0 to memberRows - 1); 0 when the member panel will not show. */
  memberRows: number;
}

/** The server of the open under way, and the server whose early member window the panel has not taken yet. */
let openServerId: string | null = null;
let earlyMembersFor: string | null = null;
let hoverTimer: ReturnType<typeof setTimeout> | null = null;
let memberTimer: ReturnType<typeof setTimeout> | null = null;

function isTextChannel(serverId: string, channelId: string): boolean {
  return serverStoreState.serverChannels[serverId]?.find((channel) => channel.id === channelId)?.type === 'text';
}

/** Starts the newest page of a server's text channel (shared with the channel view's own request, none when loaded). */
function warmChannelPage(serverId: string, channelId: string | null): void {
  if (channelId && isTextChannel(serverId, channelId)) void fetchInitialMessages(channelId).catch(() => undefined);
}

/**
 * Sends what opening `serverId` needs, once per open: further calls for the
 * server already being opened (the rail's click, then the view's first draw
 * for its route) ask for nothing more.
 */
export function startServerOpen(serverId: string, open: ServerOpen): void {
  cancelServerHover();
  if (!serverId || openServerId === serverId) return;
  openServerId = serverId;
  warmChannelPage(serverId, open.channelId);
  earlyMembersFor = null;
  if (open.memberRows <= 0) return;
  const range = { start: 0, end: open.memberRows - 1 };
  // The list held is another server's (or an older open's): its rows must not mix with the answer.
  clearMemberList();
  Object.assign(serverStoreState, { memberListServerId: serverId, isLoadingMemberList: true });
  earlyMembersFor = serverId;
  // The member list goes out right after the channel's page (the REST client
  // awaits its token first), so that the page, which the view waits for,
  // is answered first.
  memberTimer = setTimeout(() => {
    memberTimer = null;
    if (openServerId !== serverId || serverStoreState.memberListServerId !== serverId) return;
    askMemberRows(serverId, range);
  }, 0);
}

/** Whether the open of `serverId` has sent its requests (and its view has not gone since). */
export function isServerOpening(serverId: string): boolean {
  return openServerId === serverId;
}

/** The server view shows `serverId`: its open stays under way until the view goes (or shows another server). */
export function serverViewShown(serverId: string): void {
  openServerId = serverId;
}

/** The server view is gone or shows another server: a later open of `serverId` asks again. */
export function endServerOpen(serverId: string): void {
  if (openServerId !== serverId) return;
  openServerId = null;
  if (earlyMembersFor === serverId) earlyMembersFor = null;
}

/**
 * Whether this open already asked for the member list's first window of
 * `serverId` (and it is still the list held): the panel then takes it instead
 * of asking again. Answers true once.
 */
export function takeEarlyMemberWindow(serverId: string): boolean {
  if (earlyMembersFor !== serverId) return false;
  earlyMembersFor = null;
  return serverStoreState.memberListServerId === serverId;
}

/**
 * The pointer came onto a server in the rail: once it has rested there for
 * HOVER_REST_MS, the newest page of the channel `channelOf` names is asked
 * for. Only the last server pointed at counts.
 */
export function hoverServer(serverId: string, channelOf: () => string | null): void {
  cancelServerHover();
  hoverTimer = setTimeout(() => {
    hoverTimer = null;
    warmChannelPage(serverId, channelOf());
  }, HOVER_REST_MS);
}

/** The pointer left the server (or it was clicked): a rest not yet complete asks for nothing. */
export function cancelServerHover(): void {
  if (hoverTimer === null) return;
  clearTimeout(hoverTimer);
  hoverTimer = null;
}

/** Forgets the open and the hover (sign-out, tests). */
export function resetServerOpen(): void {
  cancelServerHover();
  if (memberTimer !== null) clearTimeout(memberTimer);
  memberTimer = null;
  openServerId = null;
  earlyMembersFor = null;
}

onSignOut('stores', resetServerOpen);
