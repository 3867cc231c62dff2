// Whether the other user of a direct call is still there: seen in the call record and in the
// media room ("connected"), in the record only ("reconnecting", for at most 45 seconds unless this
// side is itself reconnecting), or gone ("left"), at which point this side leaves too, once.
import { t } from '@lingui/core/macro';
import { logger } from '../../../core/logger.ts';
import { showToast } from '../../../shell/ui/index.ts';

const log = logger('DmPeerPresence');

export type PeerPresence = 'never-joined' | 'connected' | 'reconnecting' | 'left';

export const PEER_RECONNECT_CEILING_MS = 45_000;

export interface PresenceInput {
  callId: string | null;
  peerName: string | null;
  /** The call record holds someone other than this user. */
  peerInRecord: boolean;
  /** The media room holds a remote participant. */
  peerInRoom: boolean;
  /** This side is reconnecting to the media server. */
  selfReconnecting: boolean;
  /** This device is joining a call. */
  joining: boolean;
  /** This device's current call is this call. */
  currentCall: boolean;
}

/**
 * Follows one conversation's call. `update` is called whenever the inputs change; a timer
 * re-evaluates at the ceiling. `leave` runs once per call id when the peer is gone.
 */
export class DmPeerPresence {
  private seen = new Set<string>();
  private missingSince = new Map<string, number>();
  private ended = new Set<string>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private last: PresenceInput | null = null;
  state: PeerPresence = 'never-joined';

  constructor(
    private readonly leave: () => void,
    private readonly onState: (state: PeerPresence) => void = () => {},
    private readonly now: () => number = Date.now,
  ) {}

  update(input: PresenceInput): PeerPresence {
    this.last = input;
    const { callId } = input;
    let state: PeerPresence;
    if (!callId) state = 'never-joined';
    else {
      if (input.peerInRecord || input.peerInRoom) this.seen.add(callId);
      if (!this.seen.has(callId)) state = 'never-joined';
      else if (input.peerInRecord && input.peerInRoom) {
        this.missingSince.delete(callId);
        state = 'connected';
      } else if (input.peerInRecord) {
        if (!this.missingSince.has(callId)) this.missingSince.set(callId, this.now());
        const waited = this.now() - this.missingSince.get(callId)!;
        if (waited < PEER_RECONNECT_CEILING_MS) {
          state = 'reconnecting';
          this.arm(PEER_RECONNECT_CEILING_MS - waited + 50);
        } else if (input.selfReconnecting) {
          state = 'reconnecting';
        } else {
          log.info('peer reconnect ceiling elapsed — treating as left');
          state = 'left';
        }
      } else state = 'left';
    }
    if (state !== this.state) {
      this.state = state;
      this.onState(state);
    }
    if (state === 'left' && callId && !input.joining && input.currentCall && !this.ended.has(callId)) {
      this.ended.add(callId);
      log.info(`peer left ${callId} — ending this side`);
      const peerName = input.peerName || t`They`;
      showToast(t`${peerName} left the call`, 'plain');
      this.leave();
    }
    return state;
  }

  private arm(ms: number): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      if (this.last) this.update(this.last);
    }, Math.max(0, ms));
  }

  dispose(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}
