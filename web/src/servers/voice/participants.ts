// Who sits in a voice channel, as the channel list draws them: one record per
// user built from the server's voice states, named from the state, else from
// the member list; and the rules of dragging a participant onto another
// voice channel.
import type { MemberListItem, VoiceState } from '../../core/records/index.ts';

/** One participant under a channel row. */
export interface ParticipantRow {
  id: string;
  $id: string;
  name: string;
  username: string;
  email: null;
  avatar: string | null;
  avatarUrl: string | null;
  status: 'online';
  isMuted: boolean;
  isDeafened: boolean;
  isCameraOn: boolean;
  isScreenSharing: boolean;
  isSpeaking: boolean;
  selfMute: boolean;
  serverMute: boolean;
  selfDeaf: boolean;
  serverDeaf: boolean;
  /** Whether the entry comes from a voice state (it carries `isMuted`). */
  inVoice: boolean;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const flag = (value: unknown): boolean => value === true;

/** The participant records of one channel's voice states, once per user. */
export function participantRows(states: Record<string, VoiceState> | undefined, members: readonly MemberListItem[]): ParticipantRow[] {
  const named = new Map<string, string>();
  for (const item of members) {
    if (item.type === 'member') named.set(item.id, text(item.nickname) || text(item.name));
  }
  const rows = new Map<string, ParticipantRow>();
  for (const [key, state] of Object.entries(states ?? {})) {
    const id = text(state.userId) || key;
    if (!id || rows.has(id)) continue;
    const username = text(state.username) || text(state.userName);
    const avatarUrl = text(state.avatarUrl) || text(state.userAvatar) || null;
    rows.set(id, {
      id,
      $id: id,
      name: username || named.get(id) || `User ${id.slice(0, 6)}`,
      username,
      email: null,
      avatar: avatarUrl,
      avatarUrl,
      status: 'online',
      isMuted: flag(state.isMuted),
      isDeafened: flag(state.isDeafened),
      isCameraOn: flag(state.isCameraOn),
      isScreenSharing: flag(state.isScreenSharing),
      isSpeaking: flag(state.isSpeaking),
      selfMute: flag(state.selfMute),
      serverMute: flag(state.serverMute),
      selfDeaf: flag(state.selfDeaf),
      serverDeaf: flag(state.serverDeaf),
      inVoice: 'isMuted' in state,
    });
  }
  return [...rows.values()];
}

/** How far (Euclidean, in px) the pointer must travel from the press before a drag starts. */
export const DRAG_START_PX = 4;

export function dragStarted(from: { x: number; y: number }, to: { x: number; y: number }): boolean {
  return Math.hypot(to.x - from.x, to.y - from.y) >= DRAG_START_PX;
}

export type DropCursor = 'copy' | 'not-allowed' | 'grabbing';

/** What lies under the pointer during a drag: the channel a drop would move to, and the cursor. */
export function dropTargetOf(element: Element | null, fromChannelId: string): { channelId: string | null; row: Element | null; cursor: DropCursor } {
  const row = element?.closest('[data-channel-id]') ?? null;
  const type = row?.getAttribute('data-channel-type');
  const channelId = row?.getAttribute('data-channel-id') ?? null;
  if (!row || !channelId || (type !== 'voice' && type !== 'video')) return { channelId: null, row: null, cursor: 'grabbing' };
  if (channelId === fromChannelId) return { channelId: null, row: null, cursor: 'not-allowed' };
  return { channelId, row, cursor: 'copy' };
}
