// What a media-server failure means for the user: connect failures become a code, a message and a
// category (retryable, fatal or silent); room disconnects become a code, a message, whether the
// message is silent, and whether the server side has ended the call for this device.
import { t } from '@lingui/core/macro';

export type ErrorCategory = 'retryable' | 'fatal' | 'silent';

export interface ClassifiedError {
  code: string;
  message: string;
  category: ErrorCategory;
  retryable: boolean;
}

const classified = (code: string, category: ErrorCategory, message: string): ClassifiedError => ({ code, message, category, retryable: category === 'retryable' });

function userAgent(): string {
  return typeof navigator === 'undefined' ? '' : navigator.userAgent;
}

/** Classifies a connect failure by livekit-client's connect-error reason. */
export function classifyConnectError(error: unknown): ClassifiedError {
  const reason = (error as { reason?: unknown } | null)?.reason;
  const message = error instanceof Error ? error.message : String((error as { message?: unknown } | null)?.message ?? '');
  if (/\bEdg\//.test(userAgent()) && message.includes('Client initiated disconnect')) {
    return classified('EDGE_PERMISSION', 'fatal', t`Edge blocked the connection. Allow microphone access for this site and try again.`);
  }
  switch (reason) {
    case 0:
      return classified('NOT_ALLOWED', 'fatal', t`You're not allowed to join this voice channel.`);
    case 1:
      return classified('SERVER_UNREACHABLE', 'retryable', t`Can't reach the voice server. Check your connection.`);
    case 5:
      return classified('TIMEOUT', 'retryable', t`Connecting to voice timed out. This can happen on restricted networks.`);
    case 2:
      return classified('INTERNAL', 'retryable', t`The voice server hit an error. Trying again usually works.`);
    case 3:
    case 4:
      return classified('CANCELLED', 'silent', '');
    default:
      return classified('UNKNOWN', 'retryable', t`Couldn't connect to voice. Trying again may help.`);
  }
}

export function webrtcUnsupportedError(message: string): ClassifiedError {
  return { code: 'NO_WEBRTC', message, category: 'fatal', retryable: false };
}

export interface DisconnectDescription {
  code: string;
  message: string;
  silent: boolean;
  serverFinal: boolean;
}

/** Describes a room disconnect by livekit-client's numeric disconnect reason. */
export function describeDisconnectReason(reason: unknown): DisconnectDescription {
  switch (reason) {
    case 4:
      return { code: 'REMOVED', message: t`You were removed from the call.`, silent: false, serverFinal: true };
    case 2:
      return { code: 'MOVED_DEVICE', message: t`Voice moved to another device.`, silent: false, serverFinal: true };
    case 5:
    case 10:
      return { code: 'CALL_ENDED', message: '', silent: true, serverFinal: true };
    case 1:
    case 12:
      return { code: 'SELF_INITIATED', message: '', silent: true, serverFinal: true };
    default:
      return { code: 'NETWORK', message: '', silent: true, serverFinal: false };
  }
}
