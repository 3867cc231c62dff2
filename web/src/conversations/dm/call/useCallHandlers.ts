// What a direct conversation can do about the call between its two users: start a video call,
// accept, decline, ignore, join and leave it, each with its message to the user.
import { useCallback, useEffect, useRef } from 'react';
import { t } from '@lingui/core/macro';
import { dmCallKey } from '../../../core/records/index.ts';
import { logger } from '../../../core/logger.ts';
import { showConfirm, showErrorToast, showToast } from '../../../shell/ui/index.ts';
import {
  callState,
  cancelCall,
  clearCallIntent,
  createCall,
  handleCallCreate,
  ignoreCall,
  joinCall,
  leaveCall,
  markInitiatedRecipients,
  recordPendingRinging,
  clearPendingRinging,
  postDeclineCall,
  postIgnoreCall,
  type CallContext,
} from '../../../voice/index.ts';
import { useDmCallVariant, type DmCallSituation } from './callVariant.ts';

const log = logger('useCallHandlers');

export interface CallPerson {
  id: string;
  name?: string | null;
  username?: string | null;
}

const nameOf = (person: CallPerson | null | undefined): string => person?.name || person?.username || t`Unknown`;

/** Asks before leaving another call; true when the action may go on. */
export async function leaveOtherCall(callId: string | null, body: string): Promise<boolean> {
  const { device } = callState;
  const inAnother = !!device.currentCallId && device.currentCallId !== callId && (device.isInCall || device.isJoining);
  if (!inAnother) return true;
  const answer = await showConfirm(t`Leave Current Call?`, body, t`Join New Call`);
  if (!answer.isConfirmed) return false;
  await leaveCall();
  return true;
}

export interface CallHandlers extends DmCallSituation {
  isInCall: boolean;
  isIncoming: boolean;
  isJoinable: boolean;
  isConnecting: boolean;
  handleStartVideoCall: () => Promise<void>;
  handleAcceptCall: () => Promise<void>;
  handleDeclineCall: () => Promise<void>;
  handleIgnoreCall: () => void;
  handleLeaveCall: () => Promise<void>;
  handleJoinCall: () => Promise<void>;
}

export function useCallHandlers(recipientId: string | null, user: CallPerson | null, recipient: CallPerson | null): CallHandlers {
  const situation = useDmCallVariant(recipientId);
  const { variant, call, callId } = situation;
  const recipientContext = useCallback((): CallContext => ({ recipientId, recipientName: nameOf(recipient) }), [recipientId, recipient]);

  // The callee's answer turns this side's ringing call into a connected one.
  const previous = useRef(variant);
  useEffect(() => {
    const was = previous.current;
    previous.current = variant;
    if (was === 'outgoing_ringing' && variant === 'inCall' && callId) {
      joinCall(callId, { context: recipientContext() })
        .then((joined) => {
          if (!joined) showErrorToast(t`Failed to connect to call. Try joining manually.`);
        })
        .catch(() => showErrorToast(t`Failed to connect to call. Try joining manually.`));
    }
  }, [variant, callId, recipientContext]);

  const handleStartVideoCall = useCallback(async () => {
    if (!user || !recipientId) {
      log.error('Cannot start call: missing user or recipient info');
      return;
    }
    if (variant === 'inCall' || variant === 'outgoing_ringing' || variant === 'connecting') {
      showToast(t`Already in a call with this user`, 'plain');
      return;
    }
    if (!(await leaveOtherCall(callId, t`You're currently in another call. Leave it and start a new one?`))) return;
    try {
      if (variant === 'join' && callId) {
        const joined = await joinCall(callId, { context: recipientContext() });
        if (joined) showToast(t`Rejoined call`);
        else showErrorToast(t`Failed to rejoin call`);
        return;
      }
      const recipientName = nameOf(recipient);
      const created = await createCall('dm', { recipientId, recipientName }, { isVideo: true, maxParticipants: 2, recordingEnabled: false });
      const newId = created ? (created.id as string | undefined) : undefined;
      if (!created || !newId) {
        showErrorToast(t`Failed to create call. Please try again.`);
        return;
      }
      markInitiatedRecipients(newId, [recipientId]);
      if (created.status === 'active') {
        await joinCall(newId, { context: { recipientId, recipientName } });
        return;
      }
      handleCallCreate({
        callId: newId,
        callType: 'dm',
        status: 'ringing',
        initiatorId: user.id,
        initiatorName: user.name ?? user.username ?? null,
        dmRecipientId: recipientId,
        ringing: [recipientId],
        awaitingInitiator: [recipientId],
        participants: {},
        createdAt: new Date().toISOString(),
      });
      const shown = recipient?.name || t`user`;
      showToast(t`Calling ${shown}...`, 'plain');
      await joinCall(newId, { context: { recipientId, recipientName }, skipApiJoin: true });
    } catch (error) {
      showErrorToast(error instanceof Error && error.message ? error.message : t`Failed to start call`);
    }
  }, [user, recipientId, recipient, variant, callId, recipientContext]);

  const handleAcceptCall = useCallback(async () => {
    if (!callId || !user) return;
    if (!(await leaveOtherCall(callId, t`You're currently in another call. Leave it and start a new one?`))) return;
    clearPendingRinging(callId, [user.id]);
    const initiatorId = call?.initiatorId ?? recipientId;
    const context: CallContext = { recipientId: initiatorId, recipientName: (call?.initiatorName as string | undefined) || nameOf(recipient) };
    try {
      if (!(await joinCall(callId, { context }))) throw new Error('join refused');
      showToast(t`Joined call`);
    } catch {
      recordPendingRinging(callId, [user.id]);
      showErrorToast(t`Failed to join call`);
    }
  }, [callId, user, call, recipientId, recipient]);

  const handleJoinCall = useCallback(async () => {
    if (!callId) return;
    if (!(await leaveOtherCall(callId, t`You're currently in another call. Leave it and start a new one?`))) return;
    try {
      if (await joinCall(callId, { context: recipientContext() })) showToast(t`Joined call`);
      else showErrorToast(t`Failed to join call`);
    } catch {
      showErrorToast(t`Failed to join call`);
    }
  }, [callId, recipientContext]);

  const handleDeclineCall = useCallback(async () => {
    if (!callId) return;
    await declineWithRestore(callId);
  }, [callId]);

  const handleIgnoreCall = useCallback(() => {
    if (!callId) return;
    ignoreCall(callId);
    postIgnoreCall(callId);
  }, [callId]);

  const handleLeaveCall = useCallback(async () => {
    if (!callId) {
      log.warn('Leave without a call id');
      return;
    }
    const ringingOut = variant === 'outgoing_ringing';
    try {
      if (ringingOut) {
        await cancelCall(callId);
        showToast(t`Call cancelled`, 'plain');
      } else {
        await leaveCall();
        ignoreCall(callId);
        showToast(t`Left call`, 'plain');
      }
    } catch {
      showErrorToast(t`Error leaving call`);
    } finally {
      clearCallIntent();
      if (ringingOut) forgetCall(callId, call?.initiatorId, recipientId);
    }
  }, [callId, variant, call, recipientId]);

  return {
    ...situation,
    isInCall: variant === 'inCall' || variant === 'outgoing_ringing' || variant === 'connecting',
    isIncoming: variant === 'incoming',
    isJoinable: variant === 'join',
    isConnecting: variant === 'connecting',
    handleStartVideoCall,
    handleAcceptCall,
    handleDeclineCall,
    handleIgnoreCall,
    handleLeaveCall,
    handleJoinCall,
  };
}

/** Declines a ringing call; when the back end cannot be told, the call rings here again. */
export async function declineWithRestore(callId: string): Promise<boolean> {
  const incoming = callState.incomingCalls[callId];
  const me = callState.activeCalls[callId] ? (callState.pendingRinging[callId] ?? []) : [];
  ignoreCall(callId);
  try {
    await postDeclineCall(callId);
    showToast(t`Call declined`, 'plain');
    return true;
  } catch {
    delete callState.ignoredCallIds[callId];
    if (incoming) callState.incomingCalls[callId] = incoming;
    if (me.length > 0) recordPendingRinging(callId, [...me]);
    showErrorToast(t`Couldn't decline the call. Try again.`);
    return false;
  }
}

/** Drops every trace of a cancelled ringing call, so a new call can start at once. */
function forgetCall(callId: string, initiatorId: string | undefined, recipientId: string | null): void {
  delete callState.activeCalls[callId];
  delete callState.incomingCalls[callId];
  delete callState.initiatedRecipients[callId];
  if (initiatorId && recipientId) {
    const key = dmCallKey(initiatorId, recipientId);
    if (callState.dmCallsByPair[key] === callId) delete callState.dmCallsByPair[key];
  }
}
