// What views report for the current call: media flags land in the local state and go to the back
// end as exactly the given flags; a call status sets the connection and forwards mute and deafen;
// a camera the channel does not allow is refused with a notice.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import toast from 'react-hot-toast';
import { activateBaseLocale } from '../settings/i18n.ts';
import { bOr, PERMISSIONS, permissionState } from '../core/permissions/index.ts';
import { toggleCamera } from './actions.ts';
import { callState, clearDevice } from './callStore.ts';
import { updateCallStatus, updateMediaState } from './callStatus.ts';
import { startPermissionWatch, stopPermissionWatch } from './permissionWatch.ts';
import { resetMediaState, voiceMediaState } from './voiceMediaState.ts';
import { voiceStateSync } from './voiceStateSync.ts';

vi.mock('react-hot-toast', () => {
  const fn = Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() });
  return { default: fn };
});

let sent: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  activateBaseLocale();
  resetMediaState();
  clearDevice();
  sent = vi.spyOn(voiceStateSync, 'change').mockImplementation(() => {});
});

afterEach(() => {
  stopPermissionWatch();
  vi.restoreAllMocks();
  vi.mocked(toast.error).mockClear();
});

describe('reports of the current call', () => {
  it('without a current call changes nothing', () => {
    updateMediaState({ isMuted: true });
    updateCallStatus('c1', { isConnected: true, isMuted: true });
    expect(voiceMediaState.selfMute).toBe(false);
    expect(callState.device.isConnected).toBe(false);
    expect(sent).not.toHaveBeenCalled();
  });

  it('writes and reports exactly the given flags; a status of another call is ignored', () => {
    callState.device.currentCallId = 'c1';
    updateMediaState({ isCameraOn: true, isDeafened: true });
    expect(voiceMediaState).toMatchObject({ selfVideo: true, selfDeaf: true, selfMute: false, selfStream: false });
    expect(sent).toHaveBeenLastCalledWith({ selfVideo: true, selfDeaf: true });

    updateCallStatus('other', { status: 'connected', isMuted: true });
    expect(callState.device.isConnected).toBe(false);
    updateCallStatus('c1', { status: 'connected', isMuted: true });
    expect(callState.device.isConnected).toBe(true);
    expect(sent).toHaveBeenLastCalledWith({ selfMute: true });
    updateCallStatus('c1', { isConnected: false });
    expect(callState.device.isConnected).toBe(false);
  });

  it('refuses to turn on a camera the channel does not allow', async () => {
    const set = bOr(PERMISSIONS.CONNECT, PERMISSIONS.SPEAK);
    permissionState.bulkPermissionCache.s1 = { data: { permissions: { server: set, channels: {} }, channels_count: 0 }, timestamp: Date.now() };
    await startPermissionWatch('s1', 'v1');
    await toggleCamera();
    expect(toast.error).toHaveBeenCalledWith('You do not have permission to use camera in this channel');
    expect(voiceMediaState.selfVideo).toBe(false);
  });
});
