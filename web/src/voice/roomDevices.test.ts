// What the engine keeps following while a room exists: the system's device changes (the resolved
// microphone and speaker become the room's active ones), the screen-share viewer counts the back
// end sends, and the volume settings a second after a room is prepared.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import './wiring.ts';
import { socketService } from '../core/realtime/index.ts';
import { callEngine, cleanup, initializeRoom, livekitState, setRoomConstructor } from './room.ts';
import { APPLY_VOLUMES_AFTER_MS as VOLUME_SETTINGS_DELAY_MS } from './settingsWiring.ts';
import { settingsState } from './settings.ts';
import { FakeRoom } from './fake/FakeRoom.ts';

const token = (room: string) => `x.${btoa(JSON.stringify({ sub: 'me', name: 'me', video: { room, roomJoin: true } })).replace(/=+$/, '')}.y`;

/** The system's devices, as a page with capture permission lists them, and the change event. */
const system = new (class extends EventTarget {
  devices = [
    { deviceId: 'default', kind: 'audioinput', label: 'Default', groupId: 'g' },
    { deviceId: 'default', kind: 'audiooutput', label: 'Default', groupId: 'g' },
  ];
  enumerateDevices = vi.fn(async () => this.devices.map((d) => ({ ...d, toJSON: () => d })));
})();

beforeEach(() => {
  Object.defineProperty(navigator, 'mediaDevices', { value: system, configurable: true });
  setRoomConstructor((options) => new FakeRoom(options));
});

afterEach(async () => {
  await cleanup();
  vi.useRealTimers();
});

describe('a prepared room', () => {
  it('follows a device change to the chosen microphone once the system offers it', async () => {
    const room = new FakeRoom();
    await initializeRoom('ws://x', token('call-a'), 'call-a', room);
    settingsState.selectedAudioInput = 'usb-mic';
    system.devices.push({ deviceId: 'usb-mic', kind: 'audioinput', label: 'USB', groupId: 'u' });
    system.dispatchEvent(new Event('devicechange'));
    await vi.waitFor(() => expect(room.switched).toContainEqual(['audioinput', 'usb-mic']));
    // The store holds plain records that read like the system's.
    expect(settingsState.audioInputDevices.map((d) => d.deviceId)).toEqual(['default', 'usb-mic']);

    // Unplugged: back to the default input.
    system.devices = system.devices.filter((d) => d.deviceId !== 'usb-mic');
    system.dispatchEvent(new Event('devicechange'));
    await vi.waitFor(() => expect(room.switched.at(-1)).toEqual(['audioinput', 'default']));
  });

  it('keeps the screen-share viewers of the current room', async () => {
    await initializeRoom('ws://x', token('call-a'), 'call-a', new FakeRoom());
    await initializeRoom('ws://x', token('call-b'), 'call-b', new FakeRoom());
    const listeners = (socketService as unknown as { listeners: Map<string, Set<(payload: unknown) => void>> }).listeners.get('screenShareViewersUpdated');
    // A new room replaces the subscription instead of adding one.
    expect(listeners?.size).toBe(1);
    const viewers = { sharerId: 'u2', viewerCount: 2, viewers: [{ userId: 'me' }, { userId: 'u3' }] };
    for (const listener of listeners ?? []) listener(viewers);
    expect(livekitState.screenShareViewers).toEqual(viewers);
  });

  it('gets the volume settings a second after it was prepared, unless replaced meanwhile', async () => {
    vi.useFakeTimers();
    await initializeRoom('ws://x', token('call-a'), 'call-a', new FakeRoom());
    const audio = callEngine!.services.audio as unknown as { reapplyAll(): void };
    const reapply = vi.spyOn(audio, 'reapplyAll');
    await vi.advanceTimersByTimeAsync(VOLUME_SETTINGS_DELAY_MS - 1);
    expect(reapply).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reapply).toHaveBeenCalledOnce();

    await initializeRoom('ws://x', token('call-b'), 'call-b', new FakeRoom());
    await initializeRoom('ws://x', token('call-c'), 'call-c', new FakeRoom());
    await vi.advanceTimersByTimeAsync(VOLUME_SETTINGS_DELAY_MS);
    expect(reapply).toHaveBeenCalledTimes(2);
  });
});
