// Steps of the main road that the browser and desktop checks share: signing
// up on the sign-up page with the address verified from the development
// mailbox, the composer and channel rows of the open server, and a picture.
import { deflateSync } from 'node:zlib';
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { TEST_PASSWORD } from './api.ts';
import { closeFeatureTour, uniqueId } from './app.ts';
import type {} from '../../src/core/testHooks.types.ts';

/** Bound of waits for what the other user's actions send through the back end. */
export const EVENT_TIMEOUT_MS = 20_000;

/** A 2 × 2 PNG: red, green, blue and white pixels. */
export const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFElEQVR4nGP4z8DAAMIM/////w8AH+4F+7C4l8kAAAAASUVORK5CYII=',
  'base64',
);

/** Registers on the sign-up page and waits for the main client; answers the display name. */
export async function signUp(page: Page, baseURL: string, backendUrl: string, prefix: string): Promise<string> {
  const id = `${prefix}${uniqueId()}`;
  const name = `${prefix.toUpperCase()} ${id.slice(-5)}`;
  await page.goto(`${baseURL}/register`);
  await page.getByRole('heading', { name: 'Pick a corner.' }).waitFor();
  await page.getByLabel('Display name').fill(name);
  await page.getByLabel('Username').fill(id);
  await page.getByText('Username is available').waitFor();
  await page.getByLabel('Email').fill(`${id}@example.test`);
  await page.getByLabel('Password', { exact: true }).fill(TEST_PASSWORD);
  await page.getByLabel('Year of birth').fill('1990');
  await page.getByRole('checkbox').check();
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.waitForURL((url) => url.pathname === '/dashboard');
  await page.getByTestId('server-rail').waitFor();
  // A new account meets the first-run tour.
  await closeFeatureTour(page);
  // Sending needs a verified address: follow the link of the development mailbox.
  const mails = (await (await fetch(`${backendUrl}/api/dev/mailbox?to=${encodeURIComponent(`${id}@example.test`)}`)).json()) as { messages: { kind: string; token: string }[] };
  const token = mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token;
  expect(token).toBeTruthy();
  // The page says so and moves on to the app at once.
  await page.goto(`${baseURL}/verify-email?token=${encodeURIComponent(token!)}`, { waitUntil: 'commit' });
  await page.waitForURL((url) => url.pathname === '/dashboard');
  const jwt = (await page.evaluate(() => window.__velmorTest!.session())).jwt!;
  await expect
    .poll(async () => ((await (await fetch(`${backendUrl}/api/auth/status`, { headers: { Authorization: `Bearer ${jwt}` } })).json()) as { emailVerified?: boolean }).emailVerified)
    .toBe(true);
  await page.getByTestId('server-rail').waitFor();
  return name;
}

/** The composer of the open channel. */
export const composer = (page: Page) => page.locator('[data-chat-input]');

export async function openChannel(page: Page, name: string): Promise<void> {
  await page.getByTestId('channel-list').locator('[data-testid=channel-row]', { hasText: name }).click();
  await page.getByTestId('channel-header').getByRole('heading', { name }).waitFor();
}


/** Joins a server from the rail's dialog and waits for its "general" channel. */
export async function joinWithInvite(page: Page, invite: string, serverId: string): Promise<void> {
  await page.getByRole('button', { name: 'Add a Server' }).click();
  const dialog = page.getByTestId('server-modal');
  await dialog.getByRole('tab', { name: 'Join' }).click();
  await dialog.getByLabel('Invite link or code').fill(invite);
  await dialog.getByRole('button', { name: 'Join server' }).click();
  await page.waitForURL((url) => url.pathname.startsWith(`/servers/${serverId}/channels/`), { timeout: EVENT_TIMEOUT_MS });
  await page.getByTestId('channel-header').getByRole('heading', { name: 'general' }).waitFor();
  await page.locator(`[data-testid=rail-server][data-server-id="${serverId}"]`).waitFor();
}

function crc32(bytes: Buffer): number {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k += 1) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function pngChunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A PNG of one colour. */
export function solidPng(size: number, [r, g, b]: [number, number, number]): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per channel
  header[9] = 2; // RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: size }, () => [r, g, b]).flat())]);
  const pixels = Buffer.concat(Array.from({ length: size }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(pixels)), pngChunk('IEND', Buffer.alloc(0))]);
}

/** Gives a server an icon of one colour through the back end, as its settings would. */
export async function setServerIcon(backendUrl: string, jwt: string, serverId: string, color: [number, number, number]): Promise<string> {
  const form = new FormData();
  form.append('file', new Blob([new Uint8Array(solidPng(16, color))], { type: 'image/png' }), 'icon.png');
  const headers = { Authorization: `Bearer ${jwt}` };
  const uploaded = (await (await fetch(`${backendUrl}/files/upload/server-icon/${serverId}`, { method: 'POST', headers, body: form })).json()) as { url?: string };
  expect(uploaded.url).toBeTruthy();
  const updated = await fetch(`${backendUrl}/update_server`, {
    method: 'POST',
    headers: { ...headers, 'Content-Type': 'application/json' },
    body: JSON.stringify({ server_id: serverId, icon: uploaded.url }),
  });
  expect(updated.status).toBe(200);
  return uploaded.url!;
}

/** The header's tint for an icon colour over the sidebar colour the page reports ("#rrggbb" or "rgb(…)"): 22 % of the way. */
export function expectedTint(sidebar: string, [r, g, b]: [number, number, number]): string {
  const text = sidebar.trim();
  const side = text.startsWith('#')
    ? [1, 3, 5].map((at) => parseInt(text.slice(at, at + 2), 16))
    : (text.match(/\d+(\.\d+)?/g) ?? []).slice(0, 3).map(Number);
  if (side.length !== 3 || side.some((value) => Number.isNaN(value))) throw new Error(`Unreadable sidebar colour ${sidebar}`);
  const mix = (icon: number, base: number) => Math.round(icon * 0.22 + base * 0.78);
  return `rgb(${mix(r, side[0])}, ${mix(g, side[1])}, ${mix(b, side[2])})`;
}

/** The expression a page evaluates for its sidebar colour. */
export const SIDEBAR_COLOR = `getComputedStyle(document.documentElement).getPropertyValue('--bg-side')`;
