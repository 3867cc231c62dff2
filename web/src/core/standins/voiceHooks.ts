// What the data layer's processors ask of the voice and call state and of the
// voice-channel intent. Calls arrive with their own issue; until then there is
// never a current call and these do nothing.

export interface CurrentCall {
  callId?: string | null;
  channelId?: string | null;
  serverId?: string | null;
  isInCall: boolean;
  isJoining: boolean;
}

/** This client's own call, when there is one. */
export function getCurrentCall(): CurrentCall | null {
  return null;
}

/** A member's server nickname changed: their voice states in that server show it. */
export function setVoiceNickname(_serverId: string, _userId: string, _nickname: string): void {}

/** A user left the current call's channel. */
export function removeCallParticipant(_userId: string): void {}

/** Asks the voice-channel intent to join a voice or video channel; true when it will. */
export async function joinVoiceChannel(_serverId: string, _channelId: string): Promise<boolean> {
  return false;
}

/** Leaves the current call. */
export async function leaveCall(): Promise<void> {}
