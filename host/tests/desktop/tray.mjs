// The tray and the window states under a window manager (openbox) with a
// system tray (trayer) on the virtual display: a saved close-to-tray builds
// the tray at start, closing "main" from the title bar or from the window
// manager hides it, a later launch shows it again, and start-minimized starts
// it minimised.
//
//   node tray.mjs <path to velmor>     (under a display server)
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import { atEnd, check, makeHome, poll, runOnce, runTest, sleep, Velmor } from './lib.mjs';

function helper(cmd, args) {
  const proc = spawn(cmd, args, { stdio: 'ignore' });
  atEnd(() => proc.kill());
  return proc;
}

function x(cmd, ...args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

// The X window of "main": the normal top-level window titled with the
// product name (the toolkit keeps helper windows of that name too).
const mainWindow = () =>
  x('xdotool', 'search', '--name', '^Velmor$')
    .split('\n')
    .find((wid) => wid && x('xprop', '-id', wid, '_NET_WM_WINDOW_TYPE').includes('_NET_WM_WINDOW_TYPE_NORMAL'));
const netState = (wid) => x('xprop', '-id', wid, '_NET_WM_STATE');

runTest(async (programs) => {
  helper('openbox', ['--sm-disable']);
  await poll('the window manager', () => x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK').includes('window id'), 15_000);
  helper('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24', '--SetDockType', 'true']);
  await poll('the system tray', () => x('xdotool', 'search', '--classname', 'trayer') !== '', 15_000);
  // The tray takes its selection around the time its panel appears.
  await sleep(1000);

  const dirs = makeHome();
  fs.mkdirSync(dirs.appData, { recursive: true });
  const settings = `${dirs.appData}/desktop_settings.json`;
  fs.writeFileSync(settings, '{"close_to_tray": true, "start_minimized": false}');

  const first = await new Velmor(dirs).start();
  programs.push(first);
  let cdp;
  try {
    cdp = await first.page();
    check('a saved close-to-tray builds the tray at start', first.out.includes('[Desktop] Tray icon created (close_to_tray is enabled)'), first.out + first.err);
    check('close-to-tray is on', (await cdp.invoke('get_close_to_tray')).value === true);

    await cdp.invoke('handle_close_request');
    await poll('"main" to hide', () => cdp.evaluate('document.visibilityState === "hidden"'), 10_000);
    check('the title bar close hides "main" to the tray', await first.logged('[Desktop] Custom close → hidden to tray'));

    const later = await runOnce(dirs, []);
    check('a later launch ends with code 0', later.code === 0, JSON.stringify(later));
    await poll('"main" to come back', () => cdp.evaluate('document.visibilityState === "visible"'), 10_000);
    check('a later launch shows "main" again', true);

    // The window manager's close (Alt+F4) hides it too.
    const wid = mainWindow();
    x('xdotool', 'windowactivate', '--sync', wid);
    x('xdotool', 'key', 'alt+F4');
    await poll('"main" to hide after Alt+F4', () => cdp.evaluate('document.visibilityState === "hidden"'), 10_000);
    check('closing the frame hides "main" to the tray', await first.logged('[Desktop] Window hidden to tray instead of closing'), first.out);
    check('the process keeps running', first.proc.exitCode === null);

    check('start-minimized can be switched on', (await cdp.invoke('set_start_minimized', '{ enabled: true }')).ok);
  } catch (e) {
    check('the first session ran to the end', false, e.stack);
  } finally {
    cdp?.close();
  }
  const exit = await first.stop();
  check('the first run ends with code 0', exit.code === 0, JSON.stringify(exit));

  const second = await new Velmor(dirs).start();
  programs.push(second);
  try {
    await second.page();
    const wid = await poll('the window of "main"', () => mainWindow());
    const state = await poll('the minimised state', () => netState(wid).includes('_NET_WM_STATE_HIDDEN') && netState(wid), 10_000);
    check('start-minimized starts "main" minimised', state.includes('_NET_WM_STATE_HIDDEN'), state);
    check('and says so', second.out.includes('[Desktop] Started minimized'));
  } catch (e) {
    check('the second session ran to the end', false, e.stack);
  }
  const secondExit = await second.stop();
  check('the second run ends with code 0', secondExit.code === 0, JSON.stringify(secondExit));
}, 180_000);
