// Voice channels between two signed-in pages through the back end's media relay: a join from the
// channel list shows in the other user's voice presence, mute reaches it, a full channel keeps the
// user where they were, a leave drops them, a reload rejoins, a dropped or moved connection comes
// back, and a browser that holds autoplay back shows the audio button.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 15_000;
/** Fake capture devices answer every media request; autoplay is allowed unless a test blocks it. */
const MEDIA_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'];

requireTestBuild();

let backend: TestBackend;
const api = testAccounts(() => backend);
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;
let serverId: string;
let general: string;
let lobby: string;
let booth: string;

type VoiceView = {
  device: { isInCall: boolean; currentCallId: string | null };
  phase: string;
  attemptId: number;
  region: { name: string } | null;
  isMuted: boolean;
  localPublications: { source: string; muted: boolean }[];
  voiceStates: Record<string, Record<string, Record<string, { selfMute?: boolean }>>>;
};

const voice = (page: Client) => page.evaluate(() => window.__velmorTest!.voice.state()) as unknown as Promise<VoiceView>;
const seatOf = async (page: Client, userId: string) => {
  const states = (await voice(page)).voiceStates[serverId] ?? {};
  const channel = Object.entries(states).find(([, users]) => userId in users);
  return channel ? { channelId: channel[0], ...channel[1][userId] } : null;
};
const open = async (page: Client) => {
  await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
  await page.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout: WAIT_MS });
  await page.locator(`[data-testid="channel-row"][data-channel-id="${lobby}"]`).waitFor({ timeout: WAIT_MS });
};

beforeAll(async () => {
  backend = await startBackend(baseURL);
  a = await api.registerAccount('caller');
  b = await api.registerAccount('listener');
  const created = await api.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Voices' }, a.token);
  serverId = created.server_id;
  await api.call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, b.token);
  const { channels } = await api.call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, a.token);
  general = channels.find((channel) => channel.type === 'text')!.id;
  const made = async (name: string) => (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name, type: 'voice' }, a.token)).channel.id;
  lobby = await made('Lobby');
  booth = await made('Booth');
  await api.call('POST', '/update_channel', { serverId, channelId: booth, userLimit: 1 }, a.token);
  pageA = await api.signIn(a, baseURL, MEDIA_FLAGS);
  pageB = await api.signIn(b, baseURL, MEDIA_FLAGS);
  await open(pageA);
  await open(pageB);
}, 120_000);

afterAll(async () => {
  await api.closeAll();
  await backend?.stop();
});

describe('voice channels through the relay', () => {
  it('joins from the channel list, publishes the microphone, and shows in the other page', async () => {
    await pageA.locator(`[data-testid="channel-row"][data-channel-id="${lobby}"]`).click();
    await expect.poll(async () => (await voice(pageA)).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: lobby });
    const view = await voice(pageA);
    expect(view.region?.name).toBe('Local');
    await expect.poll(async () => (await voice(pageA)).localPublications.some((p) => p.source === 'microphone'), { timeout: WAIT_MS }).toBe(true);
    await expect.poll(() => seatOf(pageB, a.userId), { timeout: WAIT_MS }).toMatchObject({ channelId: lobby, selfMute: false });
  });

  it('shows a mute in the other page', async () => {
    await pageA.evaluate(() => window.__velmorTest!.voice.toggleMute());
    await expect.poll(() => seatOf(pageB, a.userId), { timeout: WAIT_MS }).toMatchObject({ channelId: lobby, selfMute: true });
    await pageA.evaluate(() => window.__velmorTest!.voice.toggleMute());
    await expect.poll(() => seatOf(pageB, a.userId), { timeout: WAIT_MS }).toMatchObject({ selfMute: false });
  });

  it('keeps the user in their channel when a full one refuses them', async () => {
    expect(await pageB.evaluate(({ serverId, booth }) => window.__velmorTest!.voice.join(serverId, booth), { serverId, booth })).toBe(true);
    expect(await pageA.evaluate(({ serverId, booth }) => window.__velmorTest!.voice.join(serverId, booth), { serverId, booth })).toBe(false);
    expect((await voice(pageA)).device).toMatchObject({ isInCall: true, currentCallId: lobby });
    expect(await seatOf(pageB, a.userId)).toMatchObject({ channelId: lobby });
  });

  it('rejoins after a dropped media connection and after a pushed move to new credentials', async () => {
    const before = (await voice(pageA)).attemptId;
    await api.call('POST', '/api/dev/media-relay/drop', { userId: a.userId, reason: 14 });
    await expect.poll(async () => (await voice(pageA)).attemptId, { timeout: WAIT_MS }).toBeGreaterThan(before);
    await expect.poll(async () => (await voice(pageA)).phase, { timeout: WAIT_MS }).toBe('connected');
    const moved = (await voice(pageA)).attemptId;
    await api.call('POST', '/api/dev/realtime/publish', { userIds: [a.userId], event: 'VOICE_RECONNECT', payload: { callId: lobby, reason: 'server_moved' } });
    await expect.poll(async () => (await voice(pageA)).attemptId, { timeout: WAIT_MS }).toBeGreaterThan(moved);
    await expect.poll(async () => (await voice(pageA)).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: lobby });
  });

  it('rejoins after a reload', async () => {
    await pageA.reload();
    await pageA.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout: WAIT_MS });
    await expect.poll(async () => (await voice(pageA)).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: lobby });
  });

  it('drops from the other page when leaving', async () => {
    await pageA.evaluate(() => window.__velmorTest!.voice.leave());
    await expect.poll(() => seatOf(pageB, a.userId), { timeout: WAIT_MS }).toBeNull();
    expect((await voice(pageA)).device).toMatchObject({ isInCall: false });
  });

  it('shows the audio button while the browser holds autoplay back', async () => {
    await pageA.evaluate(() => window.__velmorTest!.voice.blockAutoplay(true));
    expect(await pageA.evaluate(({ serverId, lobby }) => window.__velmorTest!.voice.join(serverId, lobby), { serverId, lobby })).toBe(true);
    const button = pageA.getByTestId('audio-playback-button');
    await button.waitFor({ timeout: WAIT_MS });
    // A press that the room accepts hides it for that room.
    await pageA.evaluate(() => window.__velmorTest!.voice.blockAutoplay(false));
    await button.click();
    await button.waitFor({ state: 'detached', timeout: WAIT_MS });
  });
});
