// The call view of a voice channel on a phone-sized window: a sideways swipe brings the
// participant list (connection badge, the owner's moderator buttons, a local volume with its
// badge), a swipe back the tiles, a tap hides and shows the controls; a broken stored interface
// entry is dropped when the view opens.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { MEDIA_FLAGS, openVoiceServer, voiceServer, type VoiceServer } from './voiceServer.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 15_000;

requireTestBuild();

let backend: TestBackend;
const api = testAccounts(() => backend);
let owner: Account;
let page: Client;
let server: VoiceServer;
let lobby: string;

/**
 * A press on the call view's body from one point to another, as the pointer events a finger
 * gives; both come in one go, so the gesture's duration does not depend on the machine's load.
 */
async function press(from: [number, number], to: [number, number]): Promise<void> {
  await page.getByTestId('call-view-body').evaluate((body, { from, to }) => {
    const event = (type: string, [x, y]: [number, number]) =>
      new PointerEvent(type, { bubbles: true, cancelable: true, pointerType: 'touch', isPrimary: true, clientX: x, clientY: y });
    body.dispatchEvent(event('pointerdown', from));
    body.dispatchEvent(event('pointerup', to));
  }, { from, to });
}

beforeAll(async () => {
  backend = await startBackend(baseURL);
  owner = await api.registerAccount('host');
  const member = await api.registerAccount('guest');
  server = await voiceServer(api, owner, member, 'Phones', ['Lobby']);
  lobby = server.voice.Lobby;
  page = await api.signIn(owner, baseURL, MEDIA_FLAGS);
  await openVoiceServer(page, baseURL, server, lobby, WAIT_MS);
}, 120_000);

afterAll(async () => {
  await api.closeAll();
  await backend?.stop();
});

describe('call view on a phone', () => {
  it('swipes to the participant list and back, and a tap hides and shows the controls', async () => {
    await page.evaluate(() => localStorage.setItem('livekit-ui', '{not json'));
    await page.setViewportSize({ width: 420, height: 800 });
    await page.goto(`${baseURL}/servers/${server.serverId}/channels/${lobby}`);
    await page.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout: WAIT_MS });
    expect(await page.evaluate(({ serverId, lobby }) => window.__velmorTest!.voice.join(serverId, lobby), { serverId: server.serverId, lobby })).toBe(true);
    const view = page.getByTestId('call-view');
    await view.waitFor({ timeout: 30_000 });
    // A retried attempt may find the guest already there.
    await page.evaluate(() => window.__velmorTest!.voice.addRemoteParticipants(['guest-1']));
    await expect.poll(() => page.getByTestId('call-tile').count(), { timeout: WAIT_MS }).toBe(2);
    expect(await view.getAttribute('data-screen')).toBe('mobile');

    // The broken entry went when the view opened.
    await expect.poll(() => page.evaluate(() => localStorage.getItem('livekit-ui')), { timeout: WAIT_MS }).toBeNull();

    await press([300, 300], [150, 310]);
    const list = page.getByTestId('call-participant-list');
    await list.waitFor({ timeout: WAIT_MS });
    expect(await page.getByTestId('call-grid').count()).toBe(0);
    const guest = list.locator('[data-testid="call-list-row"][data-identity="guest-1"]');
    await guest.getByLabel('Connection: unknown').waitFor({ timeout: WAIT_MS });
    await guest.getByRole('button', { name: 'Server mute' }).waitFor({ timeout: WAIT_MS });
    await guest.getByRole('button', { name: 'Server deafen' }).waitFor({ timeout: WAIT_MS });
    await list.getByText(/\(You\)$/).waitFor({ timeout: WAIT_MS });

    await guest.getByRole('button', { name: 'Adjust volume' }).click();
    await guest.getByRole('button', { name: 'Mute locally' }).click();
    await guest.getByRole('button', { name: 'Unmute locally' }).waitFor({ timeout: WAIT_MS });
    await guest.getByRole('button', { name: 'Adjust volume' }).getByText('0%').waitFor({ timeout: WAIT_MS });

    await press([100, 300], [250, 290]);
    await page.getByTestId('call-grid').waitFor({ timeout: WAIT_MS });

    const controls = page.getByRole('toolbar', { name: 'Call controls' });
    await controls.waitFor({ timeout: WAIT_MS });
    await press([200, 300], [202, 301]);
    await controls.waitFor({ state: 'detached', timeout: WAIT_MS });
    await press([200, 300], [200, 300]);
    await controls.waitFor({ timeout: WAIT_MS });

    await page.evaluate(() => window.__velmorTest!.voice.leave());
  }, 90_000);
});
