// Voice rights and moderation between two signed-in pages through the back end's media relay: the
// server owner (B) server-mutes A from the participant menu under the voice channel, a raw socket
// without the right is refused, taking SPEAK from A's role mutes A and the relay stops carrying A's
// microphone, a move lands A in the other channel, and a channel without CONNECT refuses A's press
// on its row and on its "Join Voice Channel" button.
import { io, type Socket } from 'socket.io-client';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { PERMISSIONS } from '../../src/core/permissions/model.ts';
import type { Account, Client } from './accounts.ts';
import { channelRow, MEDIA_FLAGS, openVoiceServer, seatIn, voiceBackend, voiceServer, voiceView, type VoiceServer } from './voiceServer.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 15_000;

const bed = voiceBackend();
const { api } = bed;
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;
let server: VoiceServer;
let serverId: string;
let lobby: string;
let stage: string;
let closed: string;
let everyone: { id: string; permissions: string };
const sockets: Socket[] = [];

type VoiceView = {
  device: { isInCall: boolean; currentCallId: string | null };
  localPublications: { source: string; muted: boolean }[];
  remote: { identity: string; micMuted: boolean | null }[];
  media: { serverMuted: boolean; permissionMuted: boolean; selfMute: boolean };
};

const voice = (page: Client) => voiceView<VoiceView>(page);
const seatOf = (page: Client, userId: string) => seatIn<{ serverMute?: boolean }>(page, serverId, userId);
const microphone = async (page: Client) => (await voice(page)).localPublications.find((p) => p.source === 'microphone') ?? null;
const toast = (page: Client, text: string) => page.getByText(text, { exact: true }).first().waitFor({ timeout: WAIT_MS });
const open = (page: Client) => openVoiceServer(page, baseURL, server, lobby, WAIT_MS);
const setEveryone = (permissions: bigint) => api.call('PUT', `/servers/${serverId}/roles/${everyone.id}`, { permissions: permissions.toString() }, b.token);

/** A's own realtime socket, outside any page, recording what it receives. */
async function rawSocket(token: string) {
  const socket = io(bed.backend.url, { transports: ['websocket'], reconnection: false, forceNew: true });
  sockets.push(socket);
  const events: { event: string; payload: Record<string, unknown> }[] = [];
  socket.onAny((event: string, payload: Record<string, unknown>) => events.push({ event, payload }));
  await new Promise<void>((resolve, reject) => {
    socket.on('authenticated', (answer: { success?: boolean }) => (answer?.success === true ? resolve() : reject(new Error('refused'))));
    socket.on('connect', () => socket.emit('authenticate', { jwt: token }));
    socket.on('connect_error', reject);
  });
  return { socket, events };
}

beforeAll(async () => {
  a = await api.registerAccount('speaker');
  b = await api.registerAccount('moderator');
  server = await voiceServer(api, b, a, 'Rights', ['Lobby', 'Stage', 'Closed']);
  ({ serverId } = server);
  ({ Lobby: lobby, Stage: stage, Closed: closed } = server.voice);
  await api.call('PUT', `/channels/${closed}/permissions/role/@everyone`, { allow: 0, deny: PERMISSIONS.CONNECT }, b.token);
  const roles = await api.call<{ roles?: { id: string; name: string; permissions: string; isDefault?: boolean }[] }>('GET', `/servers/${serverId}/roles`, undefined, b.token);
  everyone = (roles.roles ?? (roles as unknown as { id: string; name: string; permissions: string; isDefault?: boolean }[])).find((role) => role.isDefault || role.name === '@everyone')!;
  pageA = await api.signIn(a, baseURL, MEDIA_FLAGS);
  pageB = await api.signIn(b, baseURL, MEDIA_FLAGS);
  await open(pageA);
  await open(pageB);
}, 120_000);

afterAll(() => {
  for (const socket of sockets) socket.disconnect();
});

describe('voice moderation through the relay', () => {
  it('B server-mutes A from the participant menu: A is muted with a notice, and B can lift it', async () => {
    expect(await pageA.evaluate(({ serverId, lobby }) => window.__velmorTest!.voice.join(serverId, lobby), { serverId, lobby })).toBe(true);
    await expect.poll(() => microphone(pageA), { timeout: WAIT_MS }).toMatchObject({ muted: false });
    await expect.poll(() => seatOf(pageB, a.userId), { timeout: WAIT_MS }).toMatchObject({ channelId: lobby });
    const row = pageB.locator(`[data-voice-channel="${lobby}"] [data-voice-participant="${a.userId}"]`);
    await row.click({ button: 'right' });
    await pageB.getByRole('menuitem', { name: 'Server Mute' }).click();
    await expect.poll(async () => (await voice(pageA)).media.serverMuted, { timeout: WAIT_MS }).toBe(true);
    await toast(pageA, 'You have been server muted by an admin');
    // A's own mute button says why it does nothing now.
    await expect.poll(() => pageA.getByTestId('user-panel-mute').getAttribute('title'), { timeout: WAIT_MS }).toBe('Server muted by admin');
    await expect.poll(() => microphone(pageA), { timeout: WAIT_MS }).toMatchObject({ muted: true });
    await expect.poll(() => seatOf(pageB, a.userId), { timeout: WAIT_MS }).toMatchObject({ serverMute: true });

    await row.click({ button: 'right' });
    await pageB.getByRole('menuitem', { name: 'Server Unmute' }).click();
    await expect.poll(async () => (await voice(pageA)).media.serverMuted, { timeout: WAIT_MS }).toBe(false);
    await toast(pageA, 'You have been server unmuted by an admin');
    await expect.poll(() => microphone(pageA), { timeout: WAIT_MS }).toMatchObject({ muted: false });
  });

  it('refuses serverMuteUser from a raw socket without the right', async () => {
    const { socket, events } = await rawSocket(a.token);
    socket.emit('serverMuteUser', { jwt: a.token, targetUserId: b.userId, serverId, channelId: lobby, muted: true });
    await expect.poll(() => events.find((e) => e.event === 'adminActionError')?.payload ?? null, { timeout: WAIT_MS }).toMatchObject({ event: 'serverMuteUser' });
    expect(await seatOf(pageB, a.userId)).toMatchObject({ serverMute: false });
  });

  it('taking SPEAK from A mutes A and the relay stops carrying A’s microphone; giving it back publishes it again', async () => {
    // B sits in the room too, to see what the relay carries of A.
    expect(await pageB.evaluate(({ serverId, lobby }) => window.__velmorTest!.voice.join(serverId, lobby), { serverId, lobby })).toBe(true);
    await expect.poll(async () => (await voice(pageB)).remote.find((p) => p.identity === a.userId)?.micMuted, { timeout: WAIT_MS }).toBe(false);
    const full = BigInt(everyone.permissions);
    await setEveryone(full & ~BigInt(PERMISSIONS.SPEAK));
    await expect.poll(async () => (await voice(pageA)).media.permissionMuted, { timeout: WAIT_MS }).toBe(true);
    await expect.poll(() => microphone(pageA), { timeout: WAIT_MS }).toBeNull();
    await expect.poll(async () => (await voice(pageB)).remote.find((p) => p.identity === a.userId)?.micMuted ?? null, { timeout: WAIT_MS }).toBeNull();

    await setEveryone(full);
    await expect.poll(async () => (await voice(pageA)).media.permissionMuted, { timeout: WAIT_MS }).toBe(false);
    // The microphone is published again and heard in the other page.
    await expect.poll(() => microphone(pageA), { timeout: WAIT_MS }).toMatchObject({ muted: false });
    await expect.poll(async () => (await voice(pageB)).remote.find((p) => p.identity === a.userId)?.micMuted, { timeout: WAIT_MS }).toBe(false);
  });

  it('a move lands A in the other channel with the notice', async () => {
    await api.call('POST', '/move_member', { server_id: serverId, user_id: a.userId, from_channel_id: lobby, to_channel_id: stage }, b.token);
    await expect.poll(async () => (await voice(pageA)).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: stage });
    await toast(pageA, 'You were moved to Stage by an admin');
    await expect.poll(() => seatOf(pageB, a.userId), { timeout: WAIT_MS }).toMatchObject({ channelId: stage });
  });

  it('a channel without CONNECT refuses its row and its join button, and A stays where they are', async () => {
    // Frames of the page's socket are seen from its next connection on: a new load (which rejoins) opens it.
    const connects: string[] = [];
    const refusal = 'You do not have permission to connect to this voice channel';
    pageA.on('websocket', (ws) => ws.on('framesent', (frame) => typeof frame.payload === 'string' && frame.payload.includes('"voiceConnect"') && connects.push(frame.payload)));
    const load = async (channelId: string) => {
      await pageA.goto(`${baseURL}/servers/${serverId}/channels/${channelId}`);
      await pageA.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout: WAIT_MS });
      await expect.poll(async () => (await voice(pageA)).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: stage });
    };
    await load(server.general);
    expect(connects.some((frame) => frame.includes(stage))).toBe(true);
    await channelRow(pageA, closed).waitFor({ timeout: WAIT_MS });
    await channelRow(pageA, closed).click();
    await toast(pageA, refusal);
    expect((await voice(pageA)).device).toMatchObject({ isInCall: true, currentCallId: stage });

    // The closed channel's own view offers to join it; its button refuses the same way.
    await load(closed);
    await pageA.getByRole('button', { name: 'Join Voice Channel' }).click({ timeout: WAIT_MS });
    await toast(pageA, refusal);
    expect((await voice(pageA)).device).toMatchObject({ isInCall: true, currentCallId: stage });
    expect(connects.filter((frame) => frame.includes(closed))).toEqual([]);
    expect(await seatOf(pageB, a.userId)).toMatchObject({ channelId: stage });
  });
});
