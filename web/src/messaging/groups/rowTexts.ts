// The sentences of the special rows and of a failed send: call records,
// system messages and the send failure by its type.
import { t } from '@lingui/core/macro';
import { isObject, parseMaybeJson, type Message } from '../../core/records/index.ts';

// --- send failures ----------------------------------------------------------------------

/** The line a failed copy shows; null when the failure says nothing. */
export function failureText(message: Pick<Message, '_errorType' | '_errorMessage' | '_errorReason'>): string | null {
  const own = message._errorMessage || null;
  switch (message._errorType) {
    case 'dm_privacy_blocked':
      return own ?? t`This user's privacy settings don't allow direct messages from you.`;
    case 'blocked_by_sender':
      return t`You have blocked this user. Unblock them to send messages.`;
    case 'blocked_by_receiver':
      return t`This user has blocked you.`;
    case 'recipient_not_found':
      return t`Recipient not found.`;
    case 'user_forbidden_not_member':
      return t`You're not a member of this server.`;
    case 'user_forbidden_no_send_permission':
      return t`You don't have permission to send messages here.`;
    case 'validation_error_empty_message':
      return t`Message must have content or attachments.`;
    case 'slowmode_active':
      return t`Slow mode is active. Please wait.`;
    case 'explicit_content_blocked':
      return t`Content blocked by server filters.`;
    case 'automod_blocked':
      return t`Message blocked by auto-moderation.`;
    case 'verification_required':
      switch (message._errorReason) {
        case 'email_not_verified':
          return t`Verify your email to send messages in this server.`;
        case 'account_too_new':
          return t`Your account is too new to post in this server.`;
        case 'member_too_new':
          return t`You haven't been a member of this server long enough to post yet.`;
        default:
          return own ?? t`You don't meet this server's requirements to post here.`;
      }
    case 'email_unverified':
      return t`Verify your email to send messages — use "Send link" in the message box to get one.`;
    case 'database_unavailable':
    case 'internal_error':
      return t`Server error. Try again later.`;
    default:
      return own;
  }
}

// --- call records -----------------------------------------------------------------------

export interface CallRecord {
  id: string | null;
  status: string;
  duration: number | null;
  isOutgoing: boolean;
}

export function readCall(message: Message, userId: string | null | undefined): CallRecord {
  const data = parseMaybeJson(message.callData);
  const call = isObject(data) ? data : {};
  const initiator = typeof call.initiatorId === 'string' ? call.initiatorId : message.senderId;
  return {
    id: typeof call.callId === 'string' ? call.callId : null,
    status: typeof call.status === 'string' && call.status ? call.status : 'ended',
    duration: typeof call.duration === 'number' && Number.isFinite(call.duration) ? call.duration : null,
    isOutgoing: Boolean(userId) && initiator === userId,
  };
}

function durationText(duration: number | null): string {
  if (duration === null) return '';
  if (duration < 60) return t`that lasted a few seconds`;
  const minutes = Math.floor(duration / 60);
  return minutes === 1 ? t`that lasted ${minutes} minute` : t`that lasted ${minutes} minutes`;
}

/** The call row's sentence and whether it is a missed incoming call (shown in the alert colour). */
export function callSentence(call: CallRecord, recipientName: string): { text: string; missed: boolean } {
  const name = recipientName;
  const out = call.isOutgoing;
  const lasted = durationText(call.duration);
  switch (call.status) {
    case 'ongoing':
    case 'active':
      return { text: out ? t`Call in progress with ${name}` : t`Call in progress from ${name}`, missed: false };
    case 'completed':
    case 'ended':
      return { text: (out ? t`Call with ${name} ${lasted}` : t`Call from ${name} ${lasted}`).trim(), missed: false };
    case 'missed':
    case 'missed_incoming':
      if (!out || call.status === 'missed_incoming') return { text: t`Missed call from ${name}`, missed: true };
      return { text: t`You called ${name} (no answer)`, missed: false };
    case 'missed_outgoing':
      return { text: t`You called ${name} (no answer)`, missed: false };
    case 'declined':
    case 'declined_incoming':
      if (!out || call.status === 'declined_incoming') return { text: t`You declined a call from ${name}`, missed: false };
      return { text: t`${name} declined your call`, missed: false };
    case 'declined_outgoing':
      return { text: t`${name} declined your call`, missed: false };
    case 'cancelled':
      return { text: t`Cancelled call to ${name}`, missed: false };
    case 'ringing':
    case 'incoming':
      return { text: out ? t`Calling ${name}...` : t`${name} is calling...`, missed: false };
    case 'outgoing':
      return { text: t`Calling ${name}...`, missed: false };
    default:
      return { text: t`Call with ${name}`, missed: false };
  }
}

// --- system rows ------------------------------------------------------------------------

const SYSTEM_TYPES: Record<string, number> = {
  pin_add: 6,
  user_join: 7,
  recipient_add: 1,
  recipient_remove: 2,
  call: 3,
  channel_name_change: 4,
  channel_icon_change: 5,
};

/** The kind of a special row: "call", "system", or null for an ordinary message. */
export function specialRowKind(message: Pick<Message, 'messageType'>): 'call' | 'system' | null {
  const type = message.messageType as unknown;
  if (type === 'call' || type === 3 || type === '3') return 'call';
  if (type === 'system' || type === 'game') return 'system';
  if (type === undefined || type === null || type === '' || type === 'default' || type === 'forwarded') return null;
  const number = typeof type === 'number' ? type : Number(type);
  return Number.isFinite(number) && number !== 0 && number !== 19 ? 'system' : null;
}

/** The numbered kind of a system row; null when unknown. */
export function systemKind(messageType: unknown, data: Record<string, unknown>): number | null {
  if (messageType === 'game') return 100;
  if (messageType === 'system') return typeof data.type === 'string' ? (SYSTEM_TYPES[data.type] ?? null) : null;
  const number = typeof messageType === 'number' ? messageType : Number(messageType);
  return Number.isFinite(number) ? number : null;
}

export interface SystemSentence {
  actor: string | null;
  text: string;
  target: string | null;
  /** Words after the target ("to the group."). */
  after?: string;
  /** Channel renames: the old name (when known) and the new one. */
  rename?: { from: string | null; to: string };
  positive: boolean;
}

export function systemSentence(messageType: unknown, rawData: unknown): SystemSentence {
  const parsed = parseMaybeJson(rawData);
  const data = isObject(parsed) ? parsed : {};
  const kind = systemKind(messageType, data);
  const text = (key: string): string | null => (typeof data[key] === 'string' && data[key] ? (data[key] as string) : null);
  const actor = (kind === 6 ? text('pinnedByName') : text('userName')) ?? t`Someone`;
  const target = text('targetName') ?? t`someone`;
  switch (kind) {
    case 6:
      return { actor, text: t`pinned a message to this channel.`, target: null, positive: false };
    case 7:
      return { actor, text: t`joined the server.`, target: null, positive: true };
    case 1:
      return { actor, text: t`added`, target, after: t`to the group.`, positive: true };
    case 2:
      return { actor, text: t`removed`, target, after: t`from the group.`, positive: false };
    case 3:
      return { actor, text: t`started a call.`, target: null, positive: true };
    case 4:
      return {
        actor,
        text: t`changed the channel name:`,
        target: null,
        rename: { from: text('oldName'), to: text('newName') ?? text('name') ?? '' },
        positive: false,
      };
    case 5:
      return { actor, text: t`changed the channel icon.`, target: null, positive: false };
    case 100:
      return { actor: null, text: t`Game result`, target: null, positive: false };
    default:
      return { actor: null, text: t`System message`, target: null, positive: false };
  }
}
