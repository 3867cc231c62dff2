// The sentence of a call entry in a direct conversation's history.
import { t } from '@lingui/core/macro';
import type { CallEntry } from './callTimeline.ts';

/** "" for no time, "that lasted a few seconds" under a minute, else the whole minutes. */
export function callDurationText(seconds: number): string {
  if (!(seconds > 0)) return '';
  if (seconds < 60) return t`that lasted a few seconds`;
  const minutes = Math.floor(seconds / 60);
  return minutes === 1 ? t`that lasted ${minutes} minute` : t`that lasted ${minutes} minutes`;
}

export function callEntryText(call: Pick<CallEntry, 'status' | 'isOutgoing' | 'duration'>, name: string | null | undefined): string {
  const recipientName = name || t`User`;
  const out = call.isOutgoing;
  switch (call.status) {
    case 'ongoing':
    case 'active':
      return out ? t`Call in progress with ${recipientName}` : t`Call in progress from ${recipientName}`;
    case 'completed':
    case 'ended': {
      const durationText = callDurationText(call.duration);
      return (out ? t`Call with ${recipientName} ${durationText}` : t`Call from ${recipientName} ${durationText}`).trim();
    }
    case 'missed_incoming':
      return t`Missed call from ${recipientName}`;
    case 'missed_outgoing':
      return t`You called ${recipientName} (no answer)`;
    case 'missed':
      return out ? t`You called ${recipientName} (no answer)` : t`Missed call from ${recipientName}`;
    case 'declined_incoming':
      return t`You declined a call from ${recipientName}`;
    case 'declined_outgoing':
      return t`${recipientName} declined your call`;
    case 'declined':
      return out ? t`${recipientName} declined your call` : t`You declined a call from ${recipientName}`;
    case 'cancelled':
      return t`Cancelled call to ${recipientName}`;
    case 'ringing':
    case 'incoming':
      return out ? t`Calling ${recipientName}...` : t`${recipientName} is calling...`;
    case 'outgoing':
      return t`Calling ${recipientName}...`;
    default:
      return t`Call with ${recipientName}`;
  }
}
