// Desktop test of the shell's plugin commands in the real program, under a
// display server with a window manager (openbox, started here):
//
//   node plugins.mjs <path to velmor>
//
// The page of "main" calls granted and refused commands; links and
// window.open reach a recording stand-in for xdg-open (first in PATH) while
// the page stays where it is; a global shortcut sent with xdotool reaches the
// page; and a page of another origin is refused every plugin command.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { Cdp, createChecks, launchVelmor, poll, stopVelmor } from './harness.mjs';

const binary = process.argv[2];
if (!binary || !fs.existsSync(binary)) {
  console.error('usage: node plugins.mjs <path to the velmor program>');
  process.exit(2);
}

const { results, check } = createChecks();
const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'velmor-plugins-'));
const openLog = path.join(temp, 'opened.txt');
const binDir = path.join(temp, 'bin');
fs.mkdirSync(binDir);
fs.writeFileSync(path.join(binDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> "${openLog}"\n`, { mode: 0o755 });
const opened = () => (fs.existsSync(openLog) ? fs.readFileSync(openLog, 'utf8').split('\n').filter(Boolean) : []);

let wm;
let velmor;
let server;

async function main() {
  wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await poll('the window manager', () => {
    try {
      return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' }).includes('window id');
    } catch {
      return false;
    }
  });

  velmor = await launchVelmor(binary, { XDG_DATA_HOME: temp, PATH: `${binDir}:${process.env.PATH}` });
  const cdp = new Cdp(velmor.target.webSocketDebuggerUrl);
  await cdp.open();
  try {
    await poll('"main" to be shown', () => cdp.evaluate('document.readyState === "complete" && document.visibilityState === "visible"'));
    const invoke = (cmd, args = {}) =>
      cdp.evaluate(`__VELMOR__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then((v) => ({ ok: v }), (e) => ({ error: String(e) }))`);

    check('a granted window command answers', (await invoke('plugin:window|is_visible')).ok === true);
    check('the OS plugin answers this platform', (await invoke('plugin:os|platform')).ok === 'linux');
    const refused = await invoke('plugin:window|unminimize');
    check('a command outside the table is refused with the ACL text',
      refused.error === 'Command plugin:window|unminimize not allowed by ACL', JSON.stringify(refused));

    await invoke('plugin:window|toggle_maximize');
    const maximized = await poll('"main" to be maximised', async () => (await invoke('plugin:window|is_maximized')).ok === true)
      .catch(() => false);
    check('toggle maximise maximises "main" under a window manager', maximized === true);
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
    await cdp.evaluate(`location.href = 'https://example.com/elsewhere'; true`);
    await new Promise((r) => setTimeout(r, 1000));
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
    check('the desktop session ran to the end', false, e.message);
  } finally {
    cdp.close();
  }
  const exit = await stopVelmor(velmor.child);
  check('the program ends with exit code 0', exit.code === 0, JSON.stringify(exit));
}

function finish() {
  server?.close();
  wm?.kill('SIGTERM');
  fs.rmSync(temp, { recursive: true, force: true });
  const failed = results.filter((r) => !r.ok).length;
  if (failed && velmor) console.log(`--- output of velmor ---\n${velmor.output()}`);
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

const guard = setTimeout(() => {
  console.error('desktop test: overall time limit reached');
  velmor?.child.kill('SIGKILL');
  wm?.kill('SIGKILL');
  process.exit(1);
}, 100_000);
guard.unref();

main().then(finish, (e) => {
  console.error(e);
  velmor?.child.kill('SIGKILL');
  wm?.kill('SIGKILL');
  process.exit(1);
});
