// Voice inside the real desktop program (Qt WebEngine under Xvfb, the engine's fake capture devices
// through QTWEBENGINE_CHROMIUM_FLAGS): the engine supports the media room, a join through the back
// end's media relay publishes the microphone, and a screen share starts.
//
// Needs the native program built over a web build with the test pages (npm run build:test, then
// the host): VELMOR_DESKTOP_BIN, else ../host/build/velmor. Without it the suite is skipped.
import { describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[voice.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

const CAPTURE_FLAGS = '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream --auto-select-desktop-capture-source=Entire --autoplay-policy=no-user-gesture-required';

describe.skipIf(!HAVE_DESKTOP_BINARY)('voice in the desktop program', () => {
  let speaker: TestAccount;
  let serverId: string;
  let lobby: string;

  const desktop = desktopSuite('voice.desktop', {
    env: () => ({ QTWEBENGINE_CHROMIUM_FLAGS: CAPTURE_FLAGS }),
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      speaker = await api.registerAccount('dspeaker');
      serverId = (await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Desk voices' }, speaker.token)).server_id;
      lobby = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Lobby', type: 'voice' }, speaker.token)).channel.id;
    },
  });

  const { run, until, signIn } = desktop;
  const state = `window.__velmorTest.voice.state()`;

  it('supports the media room, publishes the microphone through the relay and starts a screen share', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(speaker.email);
    expect(await run<string | null>(`${state}.webrtcUnsupported`)).toBeNull();

    expect(await run<boolean>(`window.__velmorTest.voice.join(${JSON.stringify(serverId)}, ${JSON.stringify(lobby)})`)).toBe(true);
    await until('the published microphone', `${state}.localPublications.some((p) => p.source === 'microphone' && !p.muted)`, 30_000);
    expect(await run<{ currentCallId: string }>(`${state}.device`)).toMatchObject({ isInCall: true, currentCallId: lobby });

    await run(`window.__velmorTest.voice.toggleScreenShare().then(() => true)`);
    await until('the screen share', `${state}.isScreenSharing && ${state}.localPublications.some((p) => p.source === 'screen_share')`, 30_000);
  });
});
