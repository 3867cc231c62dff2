// The server menu's voice section: shown only for a call in that server, mute and deafen held by a
// moderator, the output volume in per cent, and disconnect closing the menu.
import { act, cleanup as unmount, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { callState, clearDevice } from '../voice/callStore.ts';
import { resetMediaState, voiceMediaState } from '../voice/voiceMediaState.ts';
import { settingsState } from '../voice/settings.ts';
import { outputVolumePercent, ServerVoiceMenuSection, voiceMenuPlace, type VoiceMenuDevice } from './ServerVoiceMenuSection.tsx';

const device = (fields: Partial<VoiceMenuDevice>): VoiceMenuDevice => ({ isInCall: true, currentCallId: 'c1', currentCall: null, ...fields });
const here = { serverId: 's1', channelId: 'c1', channelName: 'Lobby' };

describe('voiceMenuPlace', () => {
  it.each([
    ['a call in this server', device({ currentCall: { context: here } }), false, { channelId: 'c1', channelName: 'Lobby' }],
    ['a context as JSON text', device({ currentCall: { context: JSON.stringify(here) } }), false, { channelId: 'c1', channelName: 'Lobby' }],
    ['a connected room while the call record catches up', device({ isInCall: false, currentCall: { context: here } }), true, { channelId: 'c1', channelName: 'Lobby' }],
    ['a context without a channel name', device({ currentCall: { context: { serverId: 's1', channelId: 'c1' } } }), false, { channelId: 'c1', channelName: null }],
    ['a call in another server', device({ currentCall: { context: { ...here, serverId: 's2' } } }), false, null],
    ['a direct call', device({ currentCall: { context: { recipientId: 'u2' } } }), false, null],
    ['not in the call and no room', device({ isInCall: false, currentCall: { context: here } }), false, null],
    ['no current call id', device({ currentCallId: null, currentCall: { context: here } }), true, null],
    ['a context that is not JSON', device({ currentCall: { context: '{nope' } }), false, null],
  ])('%s', (_name, input, roomConnected, expected) => {
    expect(voiceMenuPlace(input, roomConnected, 's1')).toEqual(expected);
  });

  it.each([
    [75, 75],
    [undefined, 100],
    [-5, 0],
    [140, 100],
    [33.6, 34],
    [Number.NaN, 100],
  ])('output volume %s shows as %s per cent', (value, expected) => {
    expect(outputVolumePercent(value)).toBe(expected);
  });
});

describe('ServerVoiceMenuSection', () => {
  const view = (serverId: string, onAction = vi.fn()) =>
    render(
      <I18nProvider i18n={i18n}>
        <ServerVoiceMenuSection serverId={serverId} onAction={onAction} />
      </I18nProvider>,
    );

  beforeEach(() => {
    activateBaseLocale();
    Object.assign(callState.device, { isInCall: true, currentCallId: 'c1', currentCall: { id: 'c1', callType: 'server_channel', context: here } });
    settingsState.audioSettings.speakerVolume = 60;
  });

  afterEach(() => {
    unmount();
    clearDevice();
    resetMediaState();
  });

  it('renders nothing for another server', () => {
    view('s2');
    expect(screen.queryByTestId('server-voice-menu')).toBeNull();
  });

  it('shows where the call is, the controls and the output volume', () => {
    view('s1');
    expect(screen.getByText('Voice connected')).toBeTruthy();
    expect(screen.getByTestId('server-voice-menu-channel').textContent).toBe('Lobby');
    expect(screen.getByRole('menuitem', { name: 'Mute' })).toBeTruthy();
    expect(screen.getByRole('menuitem', { name: 'Deafen' })).toBeTruthy();
    expect(screen.getByRole('slider', { name: 'Output volume' })).toHaveProperty('value', '60');
    expect(screen.getByText('60%')).toBeTruthy();
  });

  it('holds mute and deafen while a moderator holds them', () => {
    act(() => {
      voiceMediaState.serverMuted = true;
      voiceMediaState.serverDeafened = true;
    });
    view('s1');
    const mute = screen.getByTestId('server-voice-menu-mute') as HTMLButtonElement;
    const deafen = screen.getByTestId('server-voice-menu-deafen') as HTMLButtonElement;
    expect([mute.disabled, mute.title]).toEqual([true, 'You have been muted by a moderator']);
    expect([deafen.disabled, deafen.title]).toEqual([true, 'You have been deafened by a moderator']);
  });

  it('holds mute when the channel takes the right to speak', () => {
    act(() => void (voiceMediaState.permissionMuted = true));
    view('s1');
    expect((screen.getByTestId('server-voice-menu-mute') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTestId('server-voice-menu-deafen') as HTMLButtonElement).disabled).toBe(false);
  });

  it('mute toggles the microphone and reads "Unmute" after; the slider sets the speaker volume', async () => {
    view('s1');
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Mute' })));
    expect(voiceMediaState.selfMute).toBe(true);
    expect(screen.getByRole('menuitem', { name: 'Unmute' })).toBeTruthy();
    await act(async () => fireEvent.change(screen.getByRole('slider', { name: 'Output volume' }), { target: { value: '20' } }));
    expect(settingsState.audioSettings.speakerVolume).toBe(20);
    expect(screen.getByText('20%')).toBeTruthy();
  });

  it('disconnect closes the menu and leaves the call', async () => {
    const onAction = vi.fn();
    view('s1', onAction);
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Disconnect' })));
    expect(onAction).toHaveBeenCalledTimes(1);
    expect(callState.device.currentCallId).toBeNull();
  });
});
