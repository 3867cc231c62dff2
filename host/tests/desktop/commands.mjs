// Application commands through the real Qt shell: invocations from the page
// of "main" with their answers and errors, a raw byte body, an asynchronous
// answer, stray answers from a replaced document dropped, pages of another
// origin refused, microphone requests granted to the application's own page
// only, and the title bar's close with no tray.
//
//   node commands.mjs <path to velmor>     (under a display server)
import http from 'node:http';
import fs from 'node:fs';
import { check, makeHome, poll, runTest, Velmor } from './lib.mjs';


// A page of another origin, on loopback.
function foreignServer() {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

runTest(async (programs) => {
  const dirs = makeHome();
  const app = await new Velmor(dirs, [], {
    QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream',
  }).start();
  programs.push(app);
  const server = await foreignServer();
  let cdp;
  try {
    cdp = await app.page();
    const cases = [
      ['get_close_to_tray', undefined, { ok: true, value: false }],
      ['greet', '{ name: "Qt" }', { ok: true, value: 'Hello, Qt! You have been greeted from the Velmor host.' }],
      ['set_close_to_tray', '{ enabled: "yes" }', { ok: false, error: 'invalid args `enabled` for command `set_close_to_tray`: expected a boolean, got the string "yes"' }],
      ['set_close_to_tray', 'new Uint8Array([1, 2, 3])', { ok: false, error: 'invalid args `enabled` for command `set_close_to_tray`: command set_close_to_tray expected a value for key enabled but the IPC call used a bytes payload' }],
      ['show_overlay', '{ position: 3 }', { ok: false, error: 'invalid args `position` for command `show_overlay`: expected a string or null, got the number 3' }],
      ['show_overlay', '{}', { ok: false, error: 'show_overlay is not available in this build' }],
      ['set_window_frame_color', '{ color: " #112233" }', { ok: false, error: 'expected #rrggbb, got  #112233' }],
      ['set_window_frame_color', '{ color: "#112233" }', { ok: true, value: null }],
      ['plugin:deep-link|get_current', undefined, { ok: true, value: null }],
      ['Get_close_to_tray', undefined, { ok: false, error: 'Command Get_close_to_tray not found' }],
    ];
    for (const [command, args, expected] of cases) {
      const got = await cdp.invoke(command, args);
      check(`${command} ${args ?? ''} answers as expected`, JSON.stringify(got) === JSON.stringify(expected), JSON.stringify(got));
    }

    // After a reload, answers and signals for calls of the document that was
    // replaced can still come in: dropped quietly, and the bridge works on.
    const stray = await cdp.evaluate(`(() => {
      const deliver = (message) => qt.webChannelTransport.onmessage({ data: JSON.stringify(message) });
      try {
        deliver({ type: 10, id: 987654, data: null });
        deliver({ type: 1, object: 'gone', signal: 5, args: [1, 'ok', ''] });
        return 'dropped';
      } catch (e) {
        return String(e);
      }
    })()`);
    check('a stray answer or signal from a replaced document is dropped', stray === 'dropped', stray);
    const afterStray = await cdp.invoke('get_close_to_tray');
    check('the bridge answers after a stray message', afterStray.ok === true, JSON.stringify(afterStray));

    // No tray on a bare display: switching close-to-tray on says why.
    const tray = await cdp.invoke('set_close_to_tray', '{ enabled: true }');
    check(
      'close-to-tray without a system tray answers the tray error',
      tray.error === "Couldn't create the tray icon: no system tray is available",
      JSON.stringify(tray),
    );
    check('the refused tray is logged', await app.logged('[Desktop] Failed to create tray icon on enable: no system tray is available', 'err'));

    const mic = await cdp.evaluate(
      'navigator.mediaDevices.getUserMedia({ audio: true }).then((s) => { s.getTracks().forEach((t) => t.stop()); return "granted"; }, (e) => e.name)',
    );
    check('the application page gets the microphone', mic === 'granted', mic);
    check('the grant is announced', app.out.includes("[Windows] Granting WebView2 capture-device permission requests for the app's origins"));

    // Another origin in the same window: refused, and no microphone.
    const foreign = `http://127.0.0.1:${server.address().port}/`;
    await cdp.send('Page.navigate', { url: foreign });
    await poll('the foreign page', () => cdp.evaluate(`location.href === ${JSON.stringify(foreign)} && document.readyState === "complete" && !!window.__VELMOR__`));
    const refused = await cdp.invoke('get_close_to_tray');
    check('a page of another origin is refused', refused.error === 'Command get_close_to_tray not allowed by ACL', JSON.stringify(refused));
    const foreignMic = await cdp.evaluate(
      'navigator.mediaDevices.getUserMedia({ audio: true }).then(() => "granted", (e) => e.name)',
    );
    check('a page of another origin gets no microphone', foreignMic === 'NotAllowedError', foreignMic);

    // Back home: the title bar's close with close-to-tray on but no tray
    // closes the program instead of hiding the window for good.
    await cdp.send('Page.navigate', { url: 'velmor-app://localhost/index.html' });
    await poll('the application page again', () => cdp.evaluate('location.protocol === "velmor-app:" && document.readyState === "complete" && !!window.__VELMOR__'));
    // The program may end before the answer reaches the page: not awaited.
    cdp.fire('__VELMOR__.invoke("handle_close_request")');
    const exit = await app.waitForExit(15_000);
    check('closing with no tray to hide in exits with code 0', exit.code === 0, JSON.stringify(exit));
    check('the close logs why it did not hide', await app.logged('[Desktop] Tray create-on-close failed: no system tray is available', 'err'), app.err);
    const saved = fs.readFileSync(`${dirs.appData}/desktop_settings.json`, 'utf8');
    check('the preference stays saved', saved === '{\n  "close_to_tray": true,\n  "start_minimized": false\n}', saved);
  } catch (e) {
    check('the desktop session ran to the end', false, e.stack);
  } finally {
    cdp?.close();
    server.close();
  }
  await app.stop();
}, 180_000);

