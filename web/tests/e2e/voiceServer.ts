// What the voice end-to-end files share: the file's back end and browsers, Chromium's fake capture
// devices, a server of an owner and a member with voice channels, the page opened on its text
// channel, and the page hook's voice view.
import { afterAll, beforeAll, inject } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { bootSplashGone, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';

/** Fake capture devices answer every media request; autoplay is allowed unless a test blocks it. */
export const FAKE_DEVICES = ['--use-fake-device-for-media-stream', '--autoplay-policy=no-user-gesture-required'];
export const MEDIA_FLAGS = [...FAKE_DEVICES, '--use-fake-ui-for-media-stream'];

type Api = ReturnType<typeof testAccounts>;

export interface VoiceBackend {
  readonly backend: TestBackend;
  /** REST calls to the back end and sign-ins of its accounts, each in a browser of its own. */
  readonly api: Api;
}

/**
 * Checks for the test build and starts the file's back end (with `env` beside its defaults) before
 * the file's own set-up; after its tests, closes every browser that signed in and stops it.
 */
export function voiceBackend(env: Record<string, string> = {}): VoiceBackend {
  requireTestBuild();
  let backend: TestBackend | undefined;
  const api = testAccounts(() => backend!);
  beforeAll(async () => {
    backend = await startBackend(inject('baseURL'), env);
  });
  afterAll(async () => {
    await api.closeAll();
    await backend?.stop();
  });
  return {
    get backend() {
      return backend!;
    },
    api,
  };
}

export interface VoiceServer {
  serverId: string;
  general: string;
  /** The voice channels by the names asked for. */
  voice: Record<string, string>;
}

/** A server of `owner` that `member` joined by invite, with voice channels of the given names. */
export async function voiceServer(api: Api, owner: Account, member: Account, name: string, channels: string[]): Promise<VoiceServer> {
  const created = await api.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name }, owner.token);
  const serverId = created.server_id;
  await api.call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, member.token);
  const listed = await api.call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, owner.token);
  const general = listed.channels.find((channel) => channel.type === 'text')!.id;
  const voice: Record<string, string> = {};
  for (const channel of channels) {
    voice[channel] = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: channel, type: 'voice' }, owner.token)).channel.id;
  }
  return { serverId, general, voice };
}

/** A channel's row in the server's channel list. */
export const channelRow = (page: Client, channelId: string) => page.locator(`[data-testid="channel-row"][data-channel-id="${channelId}"]`);

/** Opens the server's text channel (the open-in-app banner dismissed) and waits for a voice row. */
export async function openVoiceServer(page: Client, baseURL: string, server: VoiceServer, row: string, timeout: number): Promise<void> {
  await page.evaluate(() => localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now())));
  await page.goto(`${baseURL}/servers/${server.serverId}/channels/${server.general}`);
  await page.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout });
  await channelRow(page, row).waitFor({ timeout });
  await bootSplashGone(page, timeout);
}

/** The page hook's voice view, typed by the caller to the fields it reads. */
export const voiceView = <T>(page: Client) => page.evaluate(() => window.__velmorTest!.voice.state()) as unknown as Promise<T>;

type Seats<F> = { voiceStates: Record<string, Record<string, Record<string, F>>> };

/** Where the user sits in the server's voice channels, with their flags, as the page sees it. */
export async function seatIn<F extends object>(page: Client, serverId: string, userId: string): Promise<({ channelId: string } & F) | null> {
  const states = (await voiceView<Seats<F>>(page)).voiceStates[serverId] ?? {};
  const channel = Object.entries(states).find(([, users]) => userId in users);
  return channel ? { channelId: channel[0], ...channel[1][userId] } : null;
}
