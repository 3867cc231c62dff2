// What a failed send tells the user, by the failure's type.
import { t } from '@lingui/core/macro';
import type { SendResult } from '../../core/messages/index.ts';

export interface SendFailureNotice {
  title: string;
  text: string;
}

/** The notice for a failed send, or null for a success and for slow mode (which restarts the countdown instead). */
export function sendFailureNotice(result: SendResult): SendFailureNotice | null {
  if (result.success || result.type === 'slowmode_active') return null;
  const error = result.error?.trim() ? result.error : null;
  switch (result.type) {
    case 'automod_blocked':
      return { title: t`Message blocked`, text: error ?? t`Your message was blocked by AutoMod.` };
    case 'verification_required': {
      const byReason: Record<string, string> = {
        email_not_verified: t`You must verify your email to send messages in this server.`,
        account_too_new: t`Your account is too new to send messages in this server.`,
        member_too_new: t`You must be a member of this server for at least 10 minutes to send messages.`,
      };
      return {
        title: t`Can't send yet`,
        text: (result.reason && byReason[result.reason]) || error || t`You don't meet the verification requirements for this server.`,
      };
    }
    case 'content_filtered':
      return { title: t`Content not allowed`, text: error ?? t`Media attachments aren't allowed in this channel.` };
    case 'dm_privacy_blocked':
      return { title: t`Can't message this user`, text: error ?? t`This user's privacy settings don't allow direct messages from you.` };
    default:
      return error ? { title: t`Message not sent`, text: error } : null;
  }
}
