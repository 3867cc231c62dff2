// Media settings and devices between signed-in pages and the back end's media relay: the region
// probes reach the back end and place the call, the user panel shows the connection with its
// latency, a page without microphone permission gets the blocked-microphone dialog, which closes
// once the permission is granted, and the device tests run on Chromium's fake devices.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import type { Account, Client } from './accounts.ts';
import { channelRow, FAKE_DEVICES, MEDIA_FLAGS, openVoiceServer, voiceBackend, voiceServer, voiceView, type VoiceServer } from './voiceServer.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 20_000;

const { api } = voiceBackend({ VELMOR_VOICE_REGIONS: 'near:0,far:150' });
let a: Account;
let b: Account;
let pageA: Client;
let server: VoiceServer;
let lobby: string;

type CallsView = {
  regionPings: Record<string, number>;
  testResults: Record<string, Record<string, unknown>>;
};
type VoiceView = { device: { isInCall: boolean; currentCallId: string | null }; region: { id?: string; name: string } | null };

const calls = (page: Client) => page.evaluate(() => window.__velmorTest!.calls.state()) as unknown as Promise<CallsView>;
const voice = (page: Client) => voiceView<VoiceView>(page);

const open = (page: Client) => openVoiceServer(page, baseURL, server, lobby, WAIT_MS);

beforeAll(async () => {
  a = await api.registerAccount('tuner');
  b = await api.registerAccount('blocked');
  server = await voiceServer(api, a, b, 'Studio', ['Lobby']);
  lobby = server.voice.Lobby;
  pageA = await api.signIn(a, baseURL, MEDIA_FLAGS);
  await open(pageA);
}, 120_000);

describe('regions and the voice section', () => {
  it('measures both regions, and the back end places the call in the faster one; the user panel shows the latency', async () => {
    await expect.poll(async () => Object.keys((await calls(pageA)).regionPings).sort(), { timeout: WAIT_MS }).toEqual(['far', 'near']);
    const { regionPings } = await calls(pageA);
    expect(regionPings.far).toBeGreaterThan(regionPings.near!);
    // The back end received both measurements and kept them for this user.
    const kept = () => api.call<{ pings: Record<string, number> }>('GET', `/api/dev/voice-regions/pings?userId=${encodeURIComponent(a.userId)}`);
    await expect.poll(async () => (await kept()).pings, { timeout: WAIT_MS }).toEqual(regionPings);
    await channelRow(pageA, lobby).click();
    await expect.poll(async () => (await voice(pageA)).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: lobby });
    expect((await voice(pageA)).region).toMatchObject({ id: 'near' });
    // The published microphone runs through the noise filter, loaded from the page's own origin.
    const processor = () => pageA.evaluate(() => window.__velmorTest!.calls.micProcessor());
    await expect.poll(processor, { timeout: WAIT_MS }).toMatchObject({ name: 'velmor-mic', filtering: true, gain: 0.75, build: 'simd' });
    expect((await processor()).wasmUrl).toMatch(new RegExp(`^${baseURL}/assets/rnnoise_simd-[\\w-]+\\.wasm$`));
    await pageA.evaluate(() => window.__velmorTest!.calls.updateAudioSettings({ microphoneVolume: 150 }));
    await expect.poll(processor, { timeout: WAIT_MS }).toMatchObject({ name: 'velmor-mic', filtering: true, gain: 1.5 });
    const panel = pageA.getByTestId('user-panel');
    await panel.getByText('Voice Connected').waitFor({ timeout: WAIT_MS });
    const latency = panel.getByRole('button', { name: /^Connection: \d+ ms$/ });
    await latency.waitFor({ timeout: WAIT_MS });
    await latency.click();
    const popover = pageA.getByRole('dialog', { name: 'Connection' });
    await popover.getByText('Connection is fine.').waitFor();
    await popover.getByText('Voice server: near').waitFor();
    await pageA.keyboard.press('Escape');
    await popover.waitFor({ state: 'detached' });
  });
});

describe('device tests on fake devices', () => {
  it('hears the microphone and plays its recording back', async () => {
    const result = await pageA.evaluate(() => window.__velmorTest!.calls.microphoneTest(2500));
    expect(result).toMatchObject({ isWorking: true, canPlayback: true, isRecording: false });
    const playback = await pageA.evaluate(() => window.__velmorTest!.calls.playRecording());
    expect(playback.played).toBe(true);
    expect(playback.duration).toBeGreaterThan(1);
  });

  it('reports the camera resolution, and no echo where the microphone cannot hear the speakers', async () => {
    expect(await pageA.evaluate(() => window.__velmorTest!.calls.cameraTest())).toMatchObject({ resolution: '1280x720', isWorking: true });
    expect(await pageA.evaluate(() => window.__velmorTest!.calls.echoTest())).toMatchObject({ hasEcho: false, roundTripTime: null });
  });
});

describe('a blocked microphone', () => {
  it('explains the block and closes once the permission is granted', async () => {
    const pageB = await api.signIn(b, baseURL, FAKE_DEVICES);
    await open(pageB);
    await channelRow(pageB, lobby).click();
    const dialog = pageB.getByRole('dialog', { name: 'Microphone blocked' });
    await dialog.waitFor({ timeout: WAIT_MS });
    await dialog.getByText('Your browser is blocking microphone access for this site. Nobody can hear you until it is allowed.').waitFor();
    await dialog.getByText('Click the lock icon to the left of the address bar').waitFor();
    await pageB.browser.context.grantPermissions(['microphone'], { origin: baseURL });
    await dialog.waitFor({ state: 'detached', timeout: WAIT_MS });
    await pageB.getByText('Microphone access granted').waitFor({ timeout: WAIT_MS });
  });
});
