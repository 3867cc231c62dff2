import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../../settings/i18n.ts';
import { DmPeerPresence, type PresenceInput } from './peerPresence.ts';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('../../../shell/ui/index.ts', () => ({ showToast: (message: string) => toasts.push(message) }));

activateBaseLocale();

const base: PresenceInput = { callId: 'c1', peerName: 'Bea', peerInRecord: true, peerInRoom: true, selfReconnecting: false, joining: false, currentCall: true };

describe('the peer of a direct call', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    toasts.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  it('stays through 44 s out of the room; at 46 s this side leaves, once', () => {
    const leave = vi.fn();
    const presence = new DmPeerPresence(leave);
    expect(presence.update({ ...base, peerInRecord: false, peerInRoom: false })).toBe('never-joined');
    expect(presence.update(base)).toBe('connected');
    expect(presence.update({ ...base, peerInRoom: false })).toBe('reconnecting');
    vi.advanceTimersByTime(44_000);
    expect(presence.state).toBe('reconnecting');
    expect(leave).not.toHaveBeenCalled();
    vi.advanceTimersByTime(2_000);
    expect(presence.state).toBe('left');
    expect(leave).toHaveBeenCalledTimes(1);
    expect(toasts).toEqual(['Bea left the call']);
    presence.update({ ...base, peerInRecord: false, peerInRoom: false });
    expect(leave).toHaveBeenCalledTimes(1);
    presence.dispose();
  });

  it('comes back as connected, waits while this side reconnects, and leaves at once when the record drops the peer', () => {
    const leave = vi.fn();
    const presence = new DmPeerPresence(leave);
    presence.update(base);
    presence.update({ ...base, peerInRoom: false });
    vi.advanceTimersByTime(10_000);
    expect(presence.update(base)).toBe('connected');
    presence.update({ ...base, peerInRoom: false, selfReconnecting: true });
    vi.advanceTimersByTime(60_000);
    expect(presence.update({ ...base, peerInRoom: false, selfReconnecting: true })).toBe('reconnecting');
    expect(leave).not.toHaveBeenCalled();
    expect(presence.update({ ...base, peerInRecord: false, peerInRoom: false, peerName: null })).toBe('left');
    expect(toasts).toEqual(['They left the call']);
    expect(leave).toHaveBeenCalledTimes(1);
    presence.dispose();
  });

  it('never ends a call this device is still joining or is not in', () => {
    const leave = vi.fn();
    const presence = new DmPeerPresence(leave);
    presence.update(base);
    expect(presence.update({ ...base, peerInRecord: false, peerInRoom: false, joining: true })).toBe('left');
    expect(presence.update({ ...base, peerInRecord: false, peerInRoom: false, currentCall: false })).toBe('left');
    expect(leave).not.toHaveBeenCalled();
    presence.dispose();
  });
});
