// Server events: one server's entry, server changes and deletion, membership
// changes (with the notices of being removed, kicked or banned), member
// profile changes, moves between voice channels, tag definitions and
// screening approvals.
import { t } from '@lingui/core/macro';
import { logger } from '../logger.ts';
import { patchLoadedMessages } from '../messages/index.ts';
import {
  isObject,
  normalizeServer,
  type Channel,
  type Json,
  type Message,
  type Server,
  type ServerEntry,
  type ServerTagDefinition,
} from '../records/index.ts';
import { removePendingMember, setScreeningStatus, checkScreeningStatuses } from '../screening/index.ts';
import { hydrateServerEntry } from './hydrate.ts';
import { serverPendingNonces } from '../serverStore/index.ts';
import { currentServerId, dropServer, serverStoreState, writeServerChannels } from '../serverStore/index.ts';
import { setMyTimeout } from '../profiles/index.ts';
import { showError, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { removeServerTagDefinition, updateTagDefinition, upsertServerTagDefinition } from '../../serverTags/index.ts';
import { navigateTo } from '../navigation/index.ts';
import { getCurrentCall, joinVoiceChannel, leaveCall, setVoiceNickname } from '../../voice/index.ts';
import { attach, resolveContext, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import { refreshPermissionQueries } from '../router/index.ts';

const log = logger('serverProc');
const readyLog = logger('readyProc');

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function serverChannelIds(serverId: string): string[] {
  return (serverStoreState.serverChannels[serverId] ?? []).map((channel) => channel.id);
}

// --- SERVER_READY ---------------------------------------------------------------------

export function handleServerReady(payload: unknown): void {
  const serverId = isObject(payload) ? text(payload.serverId) : undefined;
  const entry = isObject(payload) && isObject(payload.serverEntry) ? (payload.serverEntry as unknown as ServerEntry) : undefined;
  if (!serverId || !entry) {
    readyLog.warn('SERVER_READY received with missing serverId or serverEntry');
    return;
  }
  try {
    hydrateServerEntry(serverId, entry);
  } catch (error) {
    readyLog.error('SERVER_READY hydration error:', error);
    return;
  }
  checkScreeningStatuses([serverId]).catch(() => {
    // Asked again when the server is opened.
  });
}

// --- server changes -------------------------------------------------------------------

/** The server is gone for me: drop it, and leave its page when it was open. Answers whether it was current. */
function leaveServerLocally(serverId: string): boolean {
  const wasCurrent = dropServer(serverId);
  if (wasCurrent) navigateTo('/app');
  return wasCurrent;
}

export function handleServerUpdate(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  if (serverPendingNonces.take(payload.nonce)) return;
  const serverId = text(payload.id) ?? text(payload.serverId);
  if (!serverId) return;
  const { userId } = resolveContext(context);
  const { nonce: _nonce, ...fields } = payload;
  if (Array.isArray(payload.members) && userId && !payload.members.includes(userId)) {
    const name = serverStoreState.servers.find((server) => server.id === serverId)?.name ?? text(payload.name) ?? '';
    if (leaveServerLocally(serverId)) void showError(t`Server Removal`, t`You have been removed from the server: ${name}`);
    return;
  }
  const index = serverStoreState.servers.findIndex((server) => server.id === serverId);
  if (index === -1) serverStoreState.servers.push(normalizeServer(fields, serverId));
  else serverStoreState.servers[index] = { ...serverStoreState.servers[index], ...(fields as Partial<Server>), id: serverId };
  if (currentServerId() === serverId && serverStoreState.currentServer) {
    serverStoreState.currentServer = { ...serverStoreState.currentServer, ...(fields as Partial<Server>), id: serverId };
  }
}

export function handleServerDelete(payload: unknown): void {
  if (!isObject(payload)) return;
  if (serverPendingNonces.take(payload.nonce)) return;
  const serverId = text(payload.id) ?? text(payload.serverId);
  if (serverId) leaveServerLocally(serverId);
}

function isMeOrAbsent(payload: Json, userId: string): boolean {
  const id = text(payload.userId) ?? text(payload.memberId);
  return !id || id === userId;
}

export function handleMemberAddOrRemove(payload: unknown, context?: ProcessorContext): void {
  if (isObject(payload) && isMeOrAbsent(payload, resolveContext(context).userId)) refreshPermissionQueries(context);
}

export function handleMemberUpdate(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const { userId } = resolveContext(context);
  if (!isMeOrAbsent(payload, userId)) return;
  const serverId = text(payload.serverId);
  if (serverId && text(payload.userId) === userId) {
    if (payload.event === 'timeout_added') setMyTimeout(serverId, text(payload.timeoutUntil) ?? null);
    else if (payload.event === 'timeout_cleared') setMyTimeout(serverId, null);
  }
  refreshPermissionQueries(context);
}

export function handleKickOrBan(kind: 'kick' | 'ban') {
  return (payload: unknown, context?: ProcessorContext): void => {
    if (!isObject(payload)) return;
    const { userId } = resolveContext(context);
    const serverId = text(payload.serverId);
    if (!serverId || !userId || payload.userId !== userId) return;
    leaveServerLocally(serverId);
    const serverName = text(payload.serverName) ?? '';
    const message = kind === 'kick' ? t`You have been kicked from ${serverName}` : t`You have been banned from ${serverName}`;
    void showError(t`Server Access Removed`, message);
  };
}

// --- member profile changes -------------------------------------------------------------

type ProfileChange = 'nickname' | 'tag' | 'avatar';

function cleared(value: unknown): boolean {
  return value === null || value === undefined || value === '';
}

function patchMyMember(serverId: string, change: ProfileChange, payload: Json): void {
  const mine = { ...serverStoreState.myMemberData[serverId] };
  if (change === 'nickname') {
    if (cleared(payload.nickname)) delete mine.nickname;
    else mine.nickname = payload.nickname as string;
  } else if (change === 'tag') {
    for (const field of ['serverTag', 'serverTagColor', 'serverTagEmoji'] as const) {
      if (cleared(payload[field])) delete mine[field];
      else mine[field] = payload[field] as string;
    }
  } else {
    mine.avatarUrl = cleared(payload.avatarUrl) ? null : (payload.avatarUrl as string);
  }
  serverStoreState.myMemberData[serverId] = mine;
}

/** The fields a member row gets for the change. */
function memberRowPatch(change: ProfileChange, payload: Json, row: Json): Json {
  if (change === 'nickname') return { nickname: cleared(payload.nickname) ? '' : payload.nickname };
  if (change === 'tag') {
    return {
      serverTag: cleared(payload.serverTag) ? '' : payload.serverTag,
      serverTagColor: cleared(payload.serverTagColor) ? '' : payload.serverTagColor,
      serverTagEmoji: cleared(payload.serverTagEmoji) ? '' : payload.serverTagEmoji,
    };
  }
  return { avatarUrl: cleared(payload.avatarUrl) ? row.avatarUrl : payload.avatarUrl, serverAvatar: cleared(payload.avatarUrl) ? '' : payload.avatarUrl };
}

function messagePatch(change: ProfileChange, payload: Json, message: Message): Partial<Message> {
  if (change === 'nickname') {
    return { senderName: cleared(payload.nickname) ? (text(message.author?.name) ?? message.senderName) : (payload.nickname as string) };
  }
  if (change === 'tag') {
    return {
      senderServerTag: cleared(payload.serverTag) ? null : (payload.serverTag as string),
      senderServerTagColor: cleared(payload.serverTagColor) ? null : (payload.serverTagColor as string),
      senderServerTagEmoji: cleared(payload.serverTagEmoji) ? null : (payload.serverTagEmoji as string),
    };
  }
  return { senderAvatar: cleared(payload.avatarUrl) ? message.senderAvatar : (payload.avatarUrl as string) };
}

export function handleMemberProfileUpdate(change: ProfileChange) {
  return (payload: unknown, context?: ProcessorContext): void => {
    if (!isObject(payload)) return;
    const serverId = text(payload.serverId);
    const memberId = text(payload.userId);
    if (!serverId || !memberId) return;
    if (memberId === resolveContext(context).userId) patchMyMember(serverId, change, payload);

    const isMember = (row: Json) => row.id === memberId || row.userId === memberId;
    if (currentServerId() === serverId) {
      for (const field of ['serverMembers', 'filteredMembers'] as const) {
        serverStoreState[field] = serverStoreState[field].map((row) => (isMember(row) ? { ...row, ...memberRowPatch(change, payload, row) } : row));
      }
    }
    serverStoreState.memberListItems = serverStoreState.memberListItems.map((row) =>
      row.type === 'member' && row.id === memberId ? { ...row, ...memberRowPatch(change, payload, row) } : row,
    );
    patchLoadedMessages(serverChannelIds(serverId), (message) => (message.senderId === memberId ? messagePatch(change, payload, message) : null));
    if (change === 'nickname') {
      try {
        setVoiceNickname(serverId, memberId, cleared(payload.nickname) ? '' : (payload.nickname as string));
      } catch (error) {
        log.error('Updating the nickname in voice states failed:', error);
      }
    }
  };
}

// --- moves between voice channels -----------------------------------------------------------

/** Marks channels as just changed, so voice views refresh. */
export function stampChannels(serverId: string, channelIds: readonly unknown[]): void {
  const ids = new Set(channelIds.filter((id): id is string => typeof id === 'string' && id !== ''));
  const list = serverStoreState.serverChannels[serverId];
  if (!list || ids.size === 0) return;
  const now = Date.now();
  writeServerChannels(
    serverId,
    list.map((channel) => (ids.has(channel.id) ? { ...channel, _lastUpdate: now } : channel)),
  );
}

function findChannel(serverId: string, channelId: string): Channel | undefined {
  return (serverStoreState.serverChannels[serverId] ?? []).find((channel) => channel.id === channelId);
}

export async function handleMemberMove(payload: unknown, context?: ProcessorContext): Promise<void> {
  if (!isObject(payload)) return;
  const serverId = text(payload.serverId) ?? currentServerId();
  if (!serverId) return;
  const from = { callId: text(payload.fromCallId), channelId: text(payload.fromChannelId) };
  const to = { callId: text(payload.toCallId), channelId: text(payload.toChannelId) };
  stampChannels(serverId, [from.channelId, to.channelId]);
  if (payload.userId !== resolveContext(context).userId) return;

  const call = getCurrentCall();
  if (!call || !(call.isInCall || call.isJoining)) return;
  const matches = (place: { callId?: string; channelId?: string }) =>
    (place.callId !== undefined && call.callId === place.callId) || (place.channelId !== undefined && call.channelId === place.channelId);
  if (!matches(from) || matches(to) || !to.channelId) return;

  log.warn('SERVER_MEMBER_MOVE fallback: VOICE_CHANNEL_MOVE not received');
  navigateTo(`/servers/${encodeURIComponent(serverId)}/channels/${encodeURIComponent(to.channelId)}`);
  const name = text(payload.toChannelName) ?? t`another channel`;
  showSuccessToast(t`You were moved to ${name} by an admin`);
  const type = findChannel(serverId, to.channelId)?.type;
  if (type === 'voice' || type === 'video') {
    if (!(await joinVoiceChannel(serverId, to.channelId))) showErrorToast(t`Moved, but could not join the voice channel`);
  } else {
    await leaveCall();
  }
}

// --- tag definitions and screening ---------------------------------------------------------

function tagDefinition(payload: Json): ServerTagDefinition | null {
  const serverId = text(payload.serverId);
  const tagId = text(payload.tagId);
  if (!serverId || !tagId) return null;
  return { ...(payload as ServerTagDefinition), serverId, tagId };
}

export function handleTagDefinitionUpsert(payload: unknown): void {
  if (!isObject(payload)) return;
  const definition = tagDefinition(payload);
  if (definition) upsertServerTagDefinition(definition.serverId, definition);
}

export function handleTagDefinitionUpdate(payload: unknown): void {
  if (!isObject(payload)) return;
  const definition = tagDefinition(payload);
  if (!definition) return;
  updateTagDefinition(definition.serverId, definition.tagId, definition);
  const patch: Partial<Message> = {};
  if ('name' in payload) patch.senderServerTag = payload.name as string;
  if ('color' in payload) patch.senderServerTagColor = payload.color as string;
  if ('emoji' in payload) patch.senderServerTagEmoji = payload.emoji as string;
  if (Object.keys(patch).length === 0) return;
  patchLoadedMessages(serverChannelIds(definition.serverId), (message) =>
    message.senderServerTagId === definition.tagId ? patch : null,
  );
}

export function handleTagDefinitionDelete(payload: unknown): void {
  if (!isObject(payload)) return;
  const definition = tagDefinition(payload);
  if (definition) removeServerTagDefinition(definition.serverId, definition.tagId);
}

export function handleScreeningApproved(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const serverId = text(payload.serverId);
  const userId = text(payload.userId);
  if (!serverId || !userId) return;
  removePendingMember(serverId, userId);
  if (userId === resolveContext(context).userId) setScreeningStatus(serverId, 'accepted');
}

export function registerServerProcessors(router: ProcessorRouter): void {
  attach(router, 'SERVER_READY', handleServerReady);
  // The creating action already holds the new server.
  attach(router, 'SERVER_CREATE', () => {});
  attach(router, 'SERVER_UPDATE', handleServerUpdate);
  attach(router, 'SERVER_DELETE', handleServerDelete);
  attach(router, 'SERVER_INVITE_CREATE', (payload) => log.info('SERVER_INVITE_CREATE', payload));
  attach(router, 'SERVER_MEMBER_ADD', handleMemberAddOrRemove);
  attach(router, 'SERVER_MEMBER_REMOVE', handleMemberAddOrRemove);
  attach(router, 'SERVER_MEMBER_UPDATE', handleMemberUpdate);
  attach(router, 'SERVER_MEMBER_NICKNAME_UPDATE', handleMemberProfileUpdate('nickname'));
  attach(router, 'SERVER_MEMBER_SERVER_TAG_UPDATE', handleMemberProfileUpdate('tag'));
  attach(router, 'SERVER_MEMBER_AVATAR_UPDATE', handleMemberProfileUpdate('avatar'));
  attach(router, 'SERVER_MEMBER_KICK', handleKickOrBan('kick'));
  attach(router, 'SERVER_MEMBER_BAN', handleKickOrBan('ban'));
  attach(router, 'SERVER_MEMBER_MOVE', handleMemberMove);
  attach(router, 'SERVER_TAG_DEFINITION_CREATE', handleTagDefinitionUpsert);
  attach(router, 'SERVER_TAG_DEFINITION_UPDATE', handleTagDefinitionUpdate);
  attach(router, 'SERVER_TAG_DEFINITION_DELETE', handleTagDefinitionDelete);
  attach(router, 'SCREENING_APPROVED', handleScreeningApproved);
}
