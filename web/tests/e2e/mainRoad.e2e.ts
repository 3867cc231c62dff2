// The main road in two browsers against the local back end, through the
// pages a user sees: A registers on the sign-up page, creates a server from
// the rail and copies its invite from the server's menu; B registers and
// joins with the link; both open "general"; B sees A typing, then A's
// "hello **world**" with "world" in bold; B replies with a picture and A sees
// the reply and the picture; A's draft in one channel survives a visit to
// another channel. Along the way: a server icon tints the channel list's
// header, a message link opens highlighted, the phone-sized view goes back
// and forth between list and chat, and a private server refuses a non-member.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { browserFor, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { composer, EVENT_TIMEOUT_MS, joinWithInvite, openChannel, PNG, expectedTint, setServerIcon, SIDEBAR_COLOR, signUp } from './mainRoadSteps.ts';

const baseURL = inject('baseURL');

requireTestBuild();

let backend: TestBackend;
const browsers: TestBrowser[] = [];

beforeAll(async () => {
  backend = await startBackend(baseURL);
});

afterAll(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
  await backend?.stop();
});

async function openBrowser() {
  const browser = await browserFor(backend.url);
  browsers.push(browser);
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: baseURL });
  return browser.newPage();
}

describe('two users from sign-up to chatting', () => {
  it('create, invite, join, type, send, reply with a picture, and keep a draft', { timeout: 180_000 }, async () => {
    const pageA = await openBrowser();
    const pageB = await openBrowser();
    const [nameA] = await Promise.all([signUp(pageA, baseURL, backend.url, 'ann'), signUp(pageB, baseURL, backend.url, 'ben')]);

    // A creates a server from the rail and lands in its "general" channel.
    await pageA.getByRole('button', { name: 'Add a Server' }).click();
    const dialog = pageA.getByTestId('server-modal');
    await dialog.getByLabel('Server name').fill('Harbour Lights');
    await dialog.getByRole('button', { name: 'Create server' }).click();
    await pageA.waitForURL(/\/servers\/[^/]+\/channels\/[^/]+$/);
    await pageA.getByTestId('channel-header').getByRole('heading', { name: 'general' }).waitFor();
    await expect.poll(() => pageA.getByTestId('server-banner').getAttribute('data-banner-source')).toBe('plate');
    const serverId = new URL(pageA.url()).pathname.split('/')[2];

    // With an icon and no banner, the header takes the icon's colour mixed into the sidebar's.
    const jwtA = (await pageA.evaluate(() => window.__velmorTest!.session())).jwt!;
    await setServerIcon(backend.url, jwtA, serverId, [255, 0, 0]);
    const banner = pageA.getByTestId('server-banner');
    await expect.poll(() => banner.getAttribute('data-banner-source'), { timeout: EVENT_TIMEOUT_MS }).toBe('icon-tint');
    // The tint follows the theme, which may still be settling after sign-in.
    await expect
      .poll(async () => {
        const sidebar = (await pageA.evaluate(SIDEBAR_COLOR)) as string;
        return (await banner.evaluate((node) => getComputedStyle(node).backgroundColor)) === expectedTint(sidebar, [255, 0, 0]);
      })
      .toBe(true);

    // A copies the invite from the server's menu on the rail.
    await pageA.locator(`[data-testid=rail-server][data-server-id="${serverId}"]`).click({ button: 'right' });
    await pageA.getByRole('menuitem', { name: 'Invite People' }).click();
    await pageA.getByText('Invite URL copied to clipboard!', { exact: false }).waitFor();
    const invite = await pageA.evaluate(() => navigator.clipboard.readText());
    expect(invite).toMatch(/\/invite\/[A-Za-z0-9]+$/);

    // B joins with the whole link and lands in the same server.
    await joinWithInvite(pageB, invite, serverId);

    // A types: B sees the typing line with A's name and the dots.
    await composer(pageA).click();
    await composer(pageA).pressSequentially('hello **world**');
    const typing = pageB.getByTestId('typing-indicator');
    await typing.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await typing.locator('.typing-line__text').textContent()).toBe(`${nameA} is typing`);
    expect(await typing.locator('.typing-line__dots > span').count()).toBe(3);

    // A sends: B sees it once, with "world" in bold.
    await composer(pageA).press('Enter');
    const hello = pageB.getByTestId('message').filter({ hasText: 'hello world' });
    await hello.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await hello.locator('strong').textContent()).toBe('world');
    expect(await hello.count()).toBe(1);
    const helloId = await hello.getAttribute('data-message-id');
    await typing.waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });

    // B replies with a picture.
    await hello.hover();
    await hello.getByRole('button', { name: 'Reply' }).click();
    await pageB.locator('input[type=file][data-file-upload]').setInputFiles({ name: 'pixels.png', mimeType: 'image/png', buffer: PNG });
    await composer(pageB).fill('a picture for you');
    await composer(pageB).press('Enter');

    const reply = pageA.getByTestId('message').filter({ hasText: 'a picture for you' });
    await reply.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await reply.getByTestId('reply-reference').textContent()).toContain('hello world');
    const picture = reply.locator('[data-testid=attachment] img');
    await picture.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(2);

    // A's draft in "general" survives a visit to another channel.
    await pageA.evaluate((id) => window.__velmorTest!.serverAction('createChannel', [{ serverId: id, name: 'random', type: 'text' }]), serverId);
    await pageA.getByTestId('channel-list').locator('[data-testid=channel-row]', { hasText: 'random' }).waitFor();
    await composer(pageA).fill('half a thought');
    await openChannel(pageA, 'random');
    expect(await composer(pageA).inputValue()).toBe('');
    await openChannel(pageA, 'general');
    expect(await composer(pageA).inputValue()).toBe('half a thought');

    // A link to a message opens its channel on it, highlighted, and the query goes.
    const generalPath = new URL(pageB.url()).pathname;
    await pageB.evaluate(({ path, id }) => {
      window.history.pushState({}, '', `${path}?msg=${id}`);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, { path: generalPath, id: helloId });
    await pageB.locator(`[data-message-id="${helloId}"].mg-row-highlight`).waitFor();
    await pageB.waitForURL((url) => url.pathname === generalPath && url.search === '');

    // On a phone-sized window the open channel fills the view; "back" shows the list, a row the chat again.
    await pageA.setViewportSize({ width: 480, height: 800 });
    await composer(pageA).waitFor();
    await pageA.getByRole('button', { name: 'Back to channels' }).click();
    await pageA.getByTestId('channel-list').waitFor();
    expect(await composer(pageA).count()).toBe(0);
    await openChannel(pageA, 'random');
    await composer(pageA).waitFor();
    await pageA.setViewportSize({ width: 1280, height: 720 });

    // A private server of A's that B is not in: B ends on the dashboard, told why.
    const hidden = (await (
      await fetch(`${backend.url}/create_server`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${jwtA}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: 'Back Room', type: 'private' }),
      })
    ).json()) as { server_id: string };
    await pageB.evaluate((id) => window.history.pushState({}, '', `/servers/${id}`), hidden.server_id);
    await pageB.evaluate(() => window.dispatchEvent(new PopStateEvent('popstate')));
    await pageB.waitForURL((url) => url.pathname === '/dashboard', { timeout: EVENT_TIMEOUT_MS });
    await pageB.getByText('You do not have access to this server').first().waitFor();

    expect([...pageA.errors, ...pageB.errors]).toEqual([]);
  });
});
