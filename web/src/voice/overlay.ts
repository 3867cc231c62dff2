// The voice overlay window of the desktop program, as calls drive it: shown after a join, told the
// call's state, hidden at every leave and reset. This build has no overlay window, so these are
// quiet until the overlay arrives.
export interface OverlayCallState {
  isInCall: boolean;
  participants: Record<string, unknown>[];
  channelName: string;
  callType: string;
}

export function showOverlayWindow(): void {}

export function hideOverlayWindow(): void {}

export function emitOverlayCallState(_state: OverlayCallState): void {}

/** The state an ended call leaves for the overlay. */
export const EMPTY_OVERLAY_STATE: OverlayCallState = { isInCall: false, participants: [], channelName: '', callType: '' };
