import { describe, expect, it } from 'vitest';
import { dmCallKey, type Call } from '../../../core/records/index.ts';
import { dmCallVariant, type CallStoreView } from './callVariant.ts';

const ME = 'me';
const PEER = 'peer';

function store(call: Partial<Call> | null, extra: { ringing?: string[]; ignored?: boolean; device?: Partial<CallStoreView['device']> } = {}): CallStoreView {
  const full = call ? ({ callId: 'c1', participants: {}, ringing: [], ...call } as Call) : null;
  return {
    activeCalls: full ? { c1: full } : {},
    dmCallsByPair: full ? { [dmCallKey(ME, PEER)]: 'c1' } : {},
    ignoredCallIds: extra.ignored ? { c1: true } : {},
    pendingRinging: extra.ringing ? { c1: extra.ringing } : {},
    device: { currentCallId: null, isJoining: false, _joiningCallId: null, isConnected: false, isInCall: false, ...extra.device },
  };
}

const inCall = { currentCallId: 'c1', isInCall: true, isConnected: true };

describe('direct call variant', () => {
  it.each([
    ['no call', store(null), 'hidden'],
    ['an ended call', store({ status: 'ended', participants: { [PEER]: {} } }), 'hidden'],
    ['a call nobody is in', store({ status: 'active' }), 'hidden'],
    ['this device joining', store({ initiatorId: ME }, { ringing: [PEER], device: { isJoining: true, _joiningCallId: 'c1', currentCallId: 'c1' } }), 'connecting'],
    ['started here, still ringing', store({ initiatorId: ME, participants: { [ME]: {} } }, { ringing: [PEER], device: inCall }), 'outgoing_ringing'],
    ['started here, answered', store({ initiatorId: ME, participants: { [ME]: {}, [PEER]: {} } }, { device: inCall }), 'inCall'],
    ['started by the peer, joined here', store({ initiatorId: PEER, participants: { [PEER]: {} } }, { ringing: [], device: inCall }), 'inCall'],
    ['ringing here', store({ initiatorId: PEER, participants: { [PEER]: {} } }, { ringing: [ME] }), 'incoming'],
    ['ringing here but ignored', store({ initiatorId: PEER, participants: { [PEER]: {} } }, { ringing: [ME], ignored: true }), 'incoming'],
    ['ignored, no longer ringing here', store({ initiatorId: PEER, participants: { [PEER]: {} } }, { ignored: true }), 'hidden'],
    ['the peer waits in it', store({ initiatorId: PEER, participants: { [PEER]: {} } }), 'join'],
    ['awaiting its initiator', store({ initiatorId: PEER, awaitingInitiator: [ME] as never }), 'join'],
  ])('%s → %s', (_name, state, variant) => {
    const situation = dmCallVariant(state, ME, PEER);
    expect(situation.variant).toBe(variant);
    expect(situation.callExistsAndOngoing).toBe(variant !== 'hidden');
  });

  it('is hidden without a user or a recipient', () => {
    const state = store({ initiatorId: PEER, participants: { [PEER]: {} } });
    expect(dmCallVariant(state, null, PEER).variant).toBe('hidden');
    expect(dmCallVariant(state, ME, null).variant).toBe('hidden');
  });
});
