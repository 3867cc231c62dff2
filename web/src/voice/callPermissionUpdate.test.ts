// The call view's answer to a call permission update: the channel's rights are read again, local
// media follow them, and the view hears what is allowed now; an update for another server, or one
// arriving while the device is in no server channel, changes nothing.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bOr, PERMISSIONS, permissionState } from '../core/permissions/index.ts';
import { applyCallPermissionUpdate, PERMISSION_UPDATE_EVENT, type PermissionUpdateDetail } from './callPermissionUpdate.ts';
import { callState, clearDevice } from './callStore.ts';
import { settingsState } from './settings.ts';
import { resetMediaState, voiceMediaState } from './voiceMediaState.ts';

const SERVER = 'srv-1';
const CHANNEL = 'voice-1';
const ALL = bOr(bOr(bOr(PERMISSIONS.VIEW_CHANNELS, PERMISSIONS.CONNECT), bOr(PERMISSIONS.SPEAK, PERMISSIONS.USE_CAMERA)), bOr(PERMISSIONS.SCREEN_SHARE, PERMISSIONS.USE_VOICE_ACTIVITY));
const without = (...bits: number[]) => bits.reduce((set, bit) => Number(BigInt(set) & ~BigInt(bit)), ALL);

function rights(set: number): void {
  permissionState.bulkPermissionCache[SERVER] = { data: { permissions: { server: set, channels: {} }, channels_count: 0 }, timestamp: Date.now() };
}

let heard: PermissionUpdateDetail[] = [];
const listen = (event: Event) => heard.push((event as CustomEvent<PermissionUpdateDetail>).detail);

beforeEach(() => {
  resetMediaState();
  clearDevice();
  heard = [];
  settingsState.pushToTalk.enabled = false;
  window.addEventListener(PERMISSION_UPDATE_EVENT, listen);
  callState.device.currentCall = { callId: 'c1', context: JSON.stringify({ serverId: SERVER, channelId: CHANNEL }) } as never;
});

afterEach(() => {
  window.removeEventListener(PERMISSION_UPDATE_EVENT, listen);
  delete permissionState.bulkPermissionCache[SERVER];
});

describe('a call permission update', () => {
  it('takes away what the channel no longer allows and gives back speaking', async () => {
    Object.assign(voiceMediaState, { selfVideo: true, selfStream: true });
    rights(without(PERMISSIONS.SPEAK, PERMISSIONS.USE_CAMERA, PERMISSIONS.SCREEN_SHARE, PERMISSIONS.USE_VOICE_ACTIVITY));
    await applyCallPermissionUpdate({ serverId: SERVER });
    expect(voiceMediaState).toMatchObject({ permissionMuted: true, selfVideo: false, selfStream: false, permissionForcePTT: true });
    expect(settingsState.pushToTalk.enabled).toBe(true);
    expect(heard).toEqual([{ canSpeak: false, canVideo: false, canScreen: false, canVAD: false, serverId: SERVER, channelId: CHANNEL }]);

    rights(ALL);
    await applyCallPermissionUpdate({});
    expect(voiceMediaState).toMatchObject({ permissionMuted: false, permissionForcePTT: false });
    expect(heard[1]).toMatchObject({ canSpeak: true, canVideo: true, canScreen: true, canVAD: true });
  });

  it.each([
    ['another server', { serverId: 'srv-2' }, { serverId: SERVER, channelId: CHANNEL }],
    ['no server channel (a direct call)', { serverId: SERVER }, { dmRecipientId: 'u2' }],
  ])('changes nothing for %s', async (_case, payload, context) => {
    callState.device.currentCall = { callId: 'c1', context } as never;
    rights(without(PERMISSIONS.SPEAK));
    expect(await applyCallPermissionUpdate(payload)).toBeNull();
    expect(voiceMediaState.permissionMuted).toBe(false);
    expect(heard).toEqual([]);
  });
});
