// Desktop end-to-end test of the real program. Run under a display server
// (ctest runs it through xvfb-run):
//
//   node run.mjs <path to velmor>
//
// Starts velmor with temporary folders and the web engine's remote debugging
// on a free loopback port, drives the page of "main" over the DevTools
// protocol, then ends the program with SIGTERM and checks that it exits
// cleanly and saved the window state. Every wait is bounded.
import fs from 'node:fs';
import path from 'node:path';
import { check, makeHome, poll, runTest, Velmor } from './lib.mjs';


runTest(async (programs) => {
  const dirs = makeHome();
  const stateFile = path.join(dirs.appData, '.window-state.json');
  // A saved placement that the program must restore.
  fs.mkdirSync(dirs.appData, { recursive: true });
  const saved = { width: 1000, height: 700, x: 40, y: 30, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: false, fullscreen: false };
  fs.writeFileSync(stateFile, JSON.stringify({ main: saved }));

  const first = await new Velmor(dirs).start();
  programs.push(first);
  let cdp;
  try {
    const target = await first.mainTarget();
    check('"main" loads its page from the asset scheme', target.url === 'velmor-app://localhost/index.html', target.url);
    cdp = await first.page();
    check('the boot page is served from memory', await cdp.evaluate('!!document.querySelector("#boot-splash")'));
    const bridge = await cdp.evaluate(
      '({ label: __VELMOR__.label, invoke: typeof __VELMOR__.invoke, listen: typeof __VELMOR__.listen, emit: typeof __VELMOR__.emit })',
    );
    check(
      'the bridge object has label, invoke, listen and emit',
      bridge.label === 'main' && bridge.invoke === 'function' && bridge.listen === 'function' && bridge.emit === 'function',
      JSON.stringify(bridge),
    );
    // The fixture boot page records what its first script saw; the real web
    // build does not, and these checks are skipped for it.
    if ((await cdp.evaluate('document.documentElement.dataset.desktop')) !== undefined) {
      check(
        'the bridge exists before the first script runs',
        (await cdp.evaluate('document.documentElement.dataset.desktop')) === 'true',
      );
      const early = await poll('the invocation queued before the channel connected', () => cdp.evaluate('window.__earlyInvoke'));
      check(
        'an invocation made before the channel connects is answered',
        early === 'invalid args `name` for command `greet`: command greet missing required key name',
        early,
      );
    } else {
      console.log('skip first-script checks (not the fixture boot page)');
    }
    const moduleSrc = await cdp.evaluate('document.querySelector("script[type=module][src]")?.src ?? null');
    if (moduleSrc) {
      const imported = await cdp.evaluate(`import(${JSON.stringify(moduleSrc)}).then(() => true, (e) => String(e))`);
      check('module scripts load from the asset scheme', imported === true, String(imported));
    }
    const rejected = await cdp.invoke('gree', '{ name: "x" }');
    check('an unknown command is rejected with its error text', rejected.error === 'Command gree not found', JSON.stringify(rejected));
    const echoed = await cdp.evaluate(`new Promise((resolve) => {
      const unlisten = __VELMOR__.listen('test://ping', (payload) => { unlisten(); resolve(payload); });
      __VELMOR__.emit('test://ping', { n: 1, s: 'ü' });
    })`);
    check('an emitted event reaches the listeners of the window', echoed?.n === 1 && echoed?.s === 'ü', JSON.stringify(echoed));
    const fetched = await cdp.evaluate(
      'fetch("/index.html").then(async (r) => ({ status: r.status, type: r.headers.get("content-type"), text: await r.text() }))',
    );
    check(
      'fetch() reaches same-origin assets',
      fetched.status === 200 && /text\/html/.test(fetched.type ?? '') && fetched.text.includes('boot-splash'),
      JSON.stringify(fetched).slice(0, 200),
    );

    const visible = await poll('"main" to be shown', () => cdp.evaluate('document.visibilityState === "visible"')).catch(() => false);
    check('"main" is shown by the setup', visible === true);
    const size = await cdp.evaluate('({ w: window.innerWidth, h: window.innerHeight })');
    check('"main" opens at its saved size', size.w === 1000 && size.h === 700, JSON.stringify(size));
    await cdp.evaluate('localStorage.setItem("velmor-desktop-test", "kept")');
  } catch (e) {
    check('the desktop session ran to the end', false, e.message);
  } finally {
    cdp?.close();
  }

  const exit = await first.stop();
  check('SIGTERM ends the program with exit code 0', exit.code === 0, JSON.stringify(exit));

  try {
    const state = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
    const keys = Object.keys(state.main ?? {}).sort().join(',');
    check(
      'the window state of "main" was saved with all ten fields',
      Object.keys(state).join(',') === 'main' &&
        keys === 'decorated,fullscreen,height,maximized,prev_x,prev_y,visible,width,x,y' &&
        state.main.width === 1000 &&
        state.main.height === 700,
      JSON.stringify(state),
    );
  } catch (e) {
    check('the window state of "main" was saved', false, e.message);
  }

  // The web profile lives in the data folder: local storage survives a restart.
  const second = await new Velmor(dirs).start();
  programs.push(second);
  let again;
  try {
    again = await second.page();
    const kept = await poll('local storage of the restarted page', () => again.evaluate('localStorage.getItem("velmor-desktop-test")'));
    check('local storage survives a restart', kept === 'kept', String(kept));
  } catch (e) {
    check('local storage survives a restart', false, e.message);
  } finally {
    again?.close();
  }
  const secondExit = await second.stop();
  check('the restarted program also ends with exit code 0', secondExit.code === 0, JSON.stringify(secondExit));
}, 200_000);

