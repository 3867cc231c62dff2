// Two real processes: the running instance receives later launches. A link
// of the velmor scheme (in capitals too) is announced to the pages and kept
// for their query; a link with a further argument and a link of another
// scheme announce nothing; every later launch ends with code 0 and opens no
// window. The program's own link at start waits for the pages.
//
//   node second_instance.mjs <path to velmor>     (under a display server)
import fs from 'node:fs';
import { check, makeHome, poll, runOnce, runTest, sleep, Velmor } from './lib.mjs';


runTest(async (programs) => {
  const dirs = makeHome();
  const first = await new Velmor(dirs, ['velmor://channels/7/9']).start();
  programs.push(first);
  let cdp;
  try {
    cdp = await first.page();
    const current = await cdp.invoke('plugin:deep-link|get_current');
    check('the link given at start waits for the pages', JSON.stringify(current.value) === '["velmor://channels/7/9"]', JSON.stringify(current));
    await cdp.evaluate(`(window.__links = [], __VELMOR__.listen('deep-link://new-url', (p) => window.__links.push(p)), true)`);

    const later = await runOnce(dirs, ['VELMOR://dm/42']);
    check('a later launch with a link ends with code 0', later.code === 0, JSON.stringify(later));
    check('the later launch opens no window', !later.err.includes('DevTools listening') && later.out === '', later.out + later.err);
    const links = await poll('the announced link', () => cdp.evaluate('window.__links.length > 0 && window.__links'));
    check('the running instance announces the link in lower case', JSON.stringify(links) === '[["velmor://dm/42"]]', JSON.stringify(links));
    const now = await cdp.invoke('plugin:deep-link|get_current');
    check('the announced link is the current one', JSON.stringify(now.value) === '["velmor://dm/42"]', JSON.stringify(now));
    await poll('the argv line', () => first.out.includes('[Deep Link] Second-instance argv: ['));
    check(
      'the hand-over is logged with the whole argument list',
      new RegExp(String.raw`\[Deep Link\] Second-instance argv: \["[^"]*velmor", "VELMOR://dm/42"\]`).test(first.out),
      first.out,
    );

    for (const args of [['velmor://dm/43', '--extra'], ['https://example.com/dm/44']]) {
      const run = await runOnce(dirs, args);
      check(`a later launch with ${JSON.stringify(args)} ends with code 0`, run.code === 0, JSON.stringify(run));
    }
    await poll('both hand-overs', () => (first.out.match(/Second-instance argv/g) ?? []).length === 3);
    await sleep(300);
    const after = await cdp.evaluate('window.__links');
    check('a link with a further argument, or of another scheme, announces nothing', after.length === 1, JSON.stringify(after));
    check('"main" is visible', (await cdp.evaluate('document.visibilityState')) === 'visible');

    // Closing "main" with close-to-tray off ends the program with code 0.
    cdp.fire('__VELMOR__.invoke("handle_close_request")');
    const exit = await first.waitForExit(15_000);
    check('closing "main" ends the running instance with code 0', exit.code === 0, JSON.stringify(exit));
  } catch (e) {
    check('the desktop session ran to the end', false, e.stack);
  } finally {
    cdp?.close();
  }
  await first.stop();
}, 180_000);

