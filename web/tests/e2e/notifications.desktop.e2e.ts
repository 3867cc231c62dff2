// System notifications of the real desktop program on a display of the test's
// own (Xvfb with openbox), a private session bus without service directories
// and dunst as the notification server. With A's window minimised, B's channel
// mention and direct message each reach the bus as a `Notify` call (read with
// dbus-monitor) carrying B's avatar from the program's cache; dunst's default
// action on the direct message's notification opens "/dm/<B>" in A's client;
// once A mutes the channel a mention shows nothing while a direct message sent
// after it still does. Without the program or these tools the suite is skipped.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY, poll } from './desktop.ts';
import { solidPng } from './mainRoadSteps.ts';
import { type Helper, type NotificationDesk, startNotificationDesk } from './notificationDesk.ts';

const TOOLS = ['Xvfb', 'openbox', 'dbus-daemon', 'dbus-monitor', 'dunst', 'dunstctl'];
const missing = TOOLS.filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
const RUNNABLE = HAVE_DESKTOP_BINARY && missing.length === 0;
if (!HAVE_DESKTOP_BINARY) console.log(`[notifications.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);
else if (missing.length) console.log(`[notifications.desktop] skipped: missing ${missing.join(', ')}`);


/** One `Notify` call as dbus-monitor prints it. */
interface NotifyCall {
  title: string;
  body: string;
  actions: string[];
  imagePath: string | null;
}

/** The `Notify` calls in dbus-monitor's text, in order. */
function notifyCalls(log: string): NotifyCall[] {
  return log
    .split(/\n(?=method call )/)
    .filter((block) => block.startsWith('method call ') && / member=Notify\b/.test(block.split('\n')[0]))
    .map((block) => {
      const strings = [...block.matchAll(/^\s*string "((?:[^"\\]|\\.)*)"$/gm)].map((match) => match[1]);
      // Arguments: app name, replaced id, icon, title, body, actions (key, label pairs), hints, time-out.
      const [, , title = '', body = ''] = strings;
      const actionsText = /array \[([\s\S]*?)\]\s*array \[/.exec(block)?.[1] ?? '';
      const actions = [...actionsText.matchAll(/string "((?:[^"\\]|\\.)*)"/g)].map((match) => match[1]);
      const imagePath = /string "image-path"\s*variant\s*string "((?:[^"\\]|\\.)*)"/.exec(block)?.[1] ?? null;
      return { title, body, actions, imagePath };
    });
}

describe.skipIf(!RUNNABLE)('system notifications of the desktop program', () => {
  const scratch = mkdtempSync(path.join(tmpdir(), 'velmor-notify-'));
  let desk: NotificationDesk | undefined;
  let env: NodeJS.ProcessEnv = {};
  let monitor: Helper;

  beforeAll(async () => {
    // The display, its window manager and the private bus.
    desk = await startNotificationDesk(scratch, '1280x800', desktop.home.env);
    env = desk.env;
    desk.add('openbox', []);
    monitor = desk.add('dbus-monitor', ['--address', desk.address, "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"]);
  }, 120_000);

  // Ended after the program (hooks after all run last-registered first).
  afterAll(async () => {
    desk?.stop();
    rmSync(scratch, { recursive: true, force: true });
  }, 30_000);

  // The program on that display and bus.
  const desktop = desktopSuite('notifications.desktop', { env: () => env });
  const { run, until, signIn } = desktop;
  const invoke = (command: string) => run<unknown>(`__VELMOR__.invoke(${JSON.stringify(command)})`);
  const minimise = async () => {
    await invoke('plugin:window|minimize');
    await poll('the window minimised', async () => (await invoke('plugin:window|is_minimized')) === true && !(await run<boolean>('document.hasFocus()')));
  };
  const calls = () => notifyCalls(monitor.output());
  const callWith = (text: string) =>
    poll(`a notification of "${text}"`, async () => calls().find((call) => call.body.includes(text))).catch(async (error: Error) => {
      const events = await run<string[]>('window.__velmorTest.realtime.events().map((event) => event.type ?? event.event ?? "?")').catch(() => []);
      throw new Error(`${error.message}\n--- bus ---\n${monitor.output()}\n--- events ---\n${events.join(' ')}\n--- program ---\n${desktop.program.log().slice(-3000)}`);
    });

  it('shows a mention and a direct message with the avatar, opens the conversation, and honours a mute', { timeout: 240_000 }, async () => {
    const api = backendApi(() => desktop.backend.url);
    const a: TestAccount = await api.registerAccount('anna');
    const b: TestAccount = await api.registerAccount('ben');
    // B's avatar, which the notifications carry.
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(solidPng(32, [200, 80, 40]))], { type: 'image/png' }), 'me.png');
    const uploaded = (await (await fetch(`${desktop.backend.url}/files/upload/avatar`, { method: 'POST', headers: { Authorization: `Bearer ${b.token}` }, body: form })).json()) as { url: string };
    await api.call('POST', '/update_profile', { avatarUrl: uploaded.url }, b.token);
    const created = await api.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Lighthouse' }, b.token);
    await api.call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, a.token);
    await api.call('PUT', '/api/notifications/preferences', { dmPrivacy: 'server_members' }, a.token);
    const channels = await api.call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${created.server_id}/channels`, undefined, b.token);
    const general = channels.channels.find((channel) => channel.type === 'text')!.id;
    const mention = (content: string) => api.call('POST', '/send_message', { channelId: general, serverId: created.server_id, content: `<@${a.userId}> ${content}` }, b.token);
    const dm = (content: string) => api.call('POST', '/send_message', { isDirect: true, receiverId: a.userId, content }, b.token);

    await until('the page hook', `typeof window.__velmorTest?.login === 'function'`);
    await signIn(a.email);
    // The signed-in page of a new document: the old one's connection would go with it.
    await run(`(window.__leaving = true, location.assign('/friends'), true)`);
    await until('the realtime connection', `!window.__leaving && window.__velmorTest?.realtime.state().authenticated === true`).catch(async (error: Error) => {
      const seen = await run<string>('JSON.stringify({ leaving: window.__leaving, path: location.pathname, state: window.__velmorTest?.realtime.state() })');
      throw new Error(`${error.message}: ${seen}`);
    });
    await minimise();

    // A mention and a direct message while the window is away: both on the bus with B's cached avatar.
    await mention('the tide turns at noon');
    const channelCall = await callWith('the tide turns at noon');
    spawnSync('dunstctl', ['close-all'], { env });
    await dm('meet me at the pier');
    const dmCall = await callWith('meet me at the pier');
    const cacheDir = path.join(desktop.home.env.HOME!, '.cache', 'com.velmor.app', 'notification-avatars');
    for (const call of [channelCall, dmCall]) {
      expect(call.title).toContain('User ben');
      expect(call.actions[0]).toBe('default');
      expect(call.imagePath && path.dirname(call.imagePath)).toBe(cacheDir);
      expect(existsSync(call.imagePath!)).toBe(true);
    }

    // Dunst's default action on the direct message opens the conversation with B.
    await poll('the action taken', async () => {
      spawnSync('dunstctl', ['action', '0'], { env });
      return poll('the conversation', () => run<boolean>(`location.pathname === ${JSON.stringify(`/dm/${b.userId}`)}`), 2_000).catch(() => false);
    });

    // Muted: the mention shows nothing, a direct message sent after it still shows.
    spawnSync('dunstctl', ['close-all'], { env });
    await api.call('PUT', `/api/notifications/channel/${general}/mute`, { duration: 'permanent' }, a.token);
    await minimise();
    const before = calls().length;
    await mention('nobody hears this one');
    await dm('but this one arrives');
    await callWith('but this one arrives');
    const after = calls().slice(before);
    expect(after.map((call) => call.body)).toEqual([expect.stringContaining('but this one arrives')]);
    expect(desktop.program.log()).not.toMatch(/Uncaught/);
  });
});
