// Desktop test of the shell's plugin commands in the real program, under a
// display server with a window manager (openbox, started here):
//
//   node plugins.mjs <path to velmor>
//
// The page of "main" calls granted and refused commands; links and
// window.open, and web addresses the page moves itself to, reach a recording
// stand-in for xdg-open (first in PATH) while the page stays where it is; launch at login writes and removes its entry;
// a global shortcut sent with xdotool reaches the page; and a page of another
// origin is refused every plugin command.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { atEnd, check, makeHome, poll, runTest, Velmor } from './lib.mjs';

function x(cmd, ...args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

runTest(async (programs) => {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  atEnd(() => wm.kill());
  await poll('the window manager', () => x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK').includes('window id'), 15_000);

  const dirs = makeHome();
  const openLog = path.join(dirs.root, 'opened.txt');
  const binDir = path.join(dirs.root, 'bin');
  fs.mkdirSync(binDir);
  fs.writeFileSync(path.join(binDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> "${openLog}"\n`, { mode: 0o755 });
  const opened = () => (fs.existsSync(openLog) ? fs.readFileSync(openLog, 'utf8').split('\n').filter(Boolean) : []);

  const app = await new Velmor(dirs, [], { PATH: `${binDir}:${process.env.PATH}` }).start();
  programs.push(app);
  let cdp;
  let server;
  try {
    cdp = await app.page();
    await poll('"main" to be shown', () => cdp.evaluate('document.visibilityState === "visible"'));
    const invoke = (cmd, args = {}) =>
      cdp.evaluate(`__VELMOR__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then((v) => ({ ok: v }), (e) => ({ error: String(e) }))`);

    check('a granted window command answers', (await invoke('plugin:window|is_visible')).ok === true);
    check('the OS plugin answers this platform', (await invoke('plugin:os|platform')).ok === 'linux');
    // Launch at login, in the test's own configuration folder.
    const entry = path.join(dirs.config, 'autostart', 'com.velmor.app.desktop');
    const switchedOn = [await invoke('plugin:autostart|enable'), await invoke('plugin:autostart|is_enabled')];
    check('autostart enable writes the entry and is_enabled sees it',
      JSON.stringify(switchedOn) === '[{"ok":null},{"ok":true}]' && fs.existsSync(entry), JSON.stringify(switchedOn));
    const switchedOff = [await invoke('plugin:autostart|disable'), await invoke('plugin:autostart|is_enabled')];
    check('autostart disable removes it', JSON.stringify(switchedOff) === '[{"ok":null},{"ok":false}]' && !fs.existsSync(entry),
      JSON.stringify(switchedOff));
    const refused = await invoke('plugin:window|unminimize');
    check('a command outside the table is refused with the ACL text',
      refused.error === 'Command plugin:window|unminimize not allowed by ACL', JSON.stringify(refused));

    await invoke('plugin:window|toggle_maximize');
    const maximized = await poll('"main" to be maximised', async () => (await invoke('plugin:window|is_maximized')).ok === true)
      .catch(() => false);
    check('toggle maximise maximises "main" under a window manager', maximized === true);
    await invoke('plugin:window|toggle_maximize');
    await poll('"main" to be restored', async () => (await invoke('plugin:window|is_maximized')).ok === false);

    // A double press in a drag region (the marking the web kit uses) toggles
    // maximise through the shell's page script.
    await cdp.evaluate(`(() => {
      const bar = document.createElement('div');
      bar.setAttribute('data-drag-region', '');
      document.body.appendChild(bar);
      bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 2 }));
      bar.remove();
      return true;
    })()`);
    const viaRegion = await poll('"main" to be maximised from its drag region',
      async () => (await invoke('plugin:window|is_maximized')).ok === true).catch(() => false);
    check('a double press in a drag region maximises "main"', viaRegion === true);
    await invoke('plugin:window|toggle_maximize');
    await poll('"main" to be restored', async () => (await invoke('plugin:window|is_maximized')).ok === false);

    const resized = await cdp.evaluate(`new Promise((resolve) => {
      const stop = __VELMOR__.listen('window://resize', (size) => { if (size.width === 900) { stop(); resolve(size); } });
      setTimeout(() => __VELMOR__.invoke('plugin:window|set_size', { width: 900, height: 650 }), 300);
      setTimeout(() => resolve(null), 10000);
    })`);
    check('set_size resizes "main" and its page gets the resize event', resized?.width === 900 && resized?.height === 650,
      JSON.stringify(resized));

    // Links and new windows leave through the system's handler only.
    await cdp.evaluate(`(() => {
      const a = document.createElement('a');
      a.href = 'https://example.com/docs?x=1';
      a.target = '_blank';
      a.textContent = 'docs';
      document.body.appendChild(a);
      a.click();
      window.open('https://example.com/popup');
      window.open('file:///etc/passwd');
      return true;
    })()`);
    await poll('the opener to be called twice', () => opened().length >= 2).catch(() => false);
    await new Promise((r) => setTimeout(r, 500));
    check('a target="_blank" link and window.open reach the system handler, nothing else does',
      JSON.stringify(opened()) === JSON.stringify(['https://example.com/docs?x=1', 'https://example.com/popup']),
      JSON.stringify(opened()));
    // The page moving itself to a web address (as "Authorize" does) hands it over too; other schemes do not.
    await cdp.evaluate(`location.href = 'https://example.com/elsewhere?state=1'; true`);
    await poll('the opener to be called a third time', () => opened().length >= 3).catch(() => false);
    await cdp.evaluate(`location.assign('file:///etc/passwd'); true`);
    await new Promise((r) => setTimeout(r, 1000));
    check('a web address the page moves to reaches the system handler, a file address does not',
      JSON.stringify(opened().slice(2)) === JSON.stringify(['https://example.com/elsewhere?state=1']), JSON.stringify(opened()));
    check('the page never navigates away from the app', (await cdp.evaluate('location.origin')) === 'velmor-app://localhost');

    // A global shortcut, pressed on the X server.
    const pressed = cdp.evaluate(`new Promise((resolve) => {
      const seen = [];
      __VELMOR__.listen('global-shortcut://event', (e) => { seen.push(e.state); if (seen.length === 2) resolve(seen); });
      setTimeout(() => resolve(seen), 10000);
    })`);
    const registered = await invoke('plugin:global-shortcut|register', { shortcut: 'F8' });
    check('a global shortcut registers', registered.ok === null, JSON.stringify(registered));
    execFileSync('xdotool', ['key', 'F8']);
    const states = await pressed;
    check('the page gets the shortcut pressed and released', JSON.stringify(states) === '["Pressed","Released"]',
      JSON.stringify(states));

    // A page of another origin in the same window is refused every plugin command.
    server = http.createServer((req, res) => res.end('<!doctype html><title>elsewhere</title>'));
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    await cdp.send('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/` });
    await poll('the foreign page', () => cdp.evaluate('location.protocol === "http:" && document.readyState === "complete" && !!window.__VELMOR__'));
    const foreign = await invoke('plugin:window|is_visible');
    check('a page of another origin is refused', foreign.error === 'Command plugin:window|is_visible not allowed by ACL',
      JSON.stringify(foreign));
  } catch (e) {
    check('the desktop session ran to the end', false, e.stack);
  } finally {
    cdp?.close();
    server?.close();
  }
  const exit = await app.stop();
  check('the program ends with exit code 0', exit.code === 0, JSON.stringify(exit));
}, 180_000);
