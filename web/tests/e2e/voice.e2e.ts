// Voice channels between two signed-in pages through the back end's media relay: a join from the
// channel list shows in the other user's voice presence, mute reaches it, a full channel keeps the
// user where they were, a leave drops them, a reload rejoins, a dropped or moved connection comes
// back, and a browser that holds autoplay back shows the audio button.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import type { Account, Client } from './accounts.ts';
import { channelRow, MEDIA_FLAGS, openVoiceServer, seatIn, voiceBackend, voiceServer, voiceView, type VoiceServer } from './voiceServer.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 15_000;

const { api } = voiceBackend();
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;
let server: VoiceServer;
let serverId: string;
let lobby: string;
let booth: string;

type VoiceView = {
  device: { isInCall: boolean; currentCallId: string | null };
  phase: string;
  attemptId: number;
  region: { name: string } | null;
  isMuted: boolean;
  localPublications: { source: string; muted: boolean }[];
};

const voice = (page: Client) => voiceView<VoiceView>(page);
const seatOf = (page: Client, userId: string) => seatIn<{ selfMute?: boolean }>(page, serverId, userId);
const open = (page: Client) => openVoiceServer(page, baseURL, server, lobby, WAIT_MS);

beforeAll(async () => {
  a = await api.registerAccount('caller');
  b = await api.registerAccount('listener');
  server = await voiceServer(api, a, b, 'Voices', ['Lobby', 'Booth']);
  ({ serverId } = server);
  ({ Lobby: lobby, Booth: booth } = server.voice);
  await api.call('POST', '/update_channel', { serverId, channelId: booth, userLimit: 1 }, a.token);
  pageA = await api.signIn(a, baseURL, MEDIA_FLAGS);
  pageB = await api.signIn(b, baseURL, MEDIA_FLAGS);
  await open(pageA);
  await open(pageB);
}, 120_000);

describe('voice channels through the relay', () => {
  it('joins from the channel list, publishes the microphone, and shows in the other page', async () => {
    await channelRow(pageA, lobby).click();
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
