// Desktop end-to-end test of drops: a file dragged from another program over
// the X display (a real XDND drag: the test's own drag source, driven by
// xdotool) reaches the page of "main" as an ordinary drop event that carries
// the file and its content. With a web build that carries the test pages,
// the user is signed in against a local back end of the test's own, the drop
// lands on the open channel and the file ends up staged in the composer.
// Run under a display server:
//
//   node drop.mjs <path to velmor> <path to velmor_drag_source>
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { atEnd, check, makeHome, poll, runTest, sleep, Velmor } from './lib.mjs';

const dragSource = process.argv[3];
const backendDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../backend');
const MAIN = { x: 40, y: 30, width: 1200, height: 800 };
const SOURCE = { x: 1500, y: 100 };
const CONTENT = 'dragged in from the file manager\n';

const xdotool = (...args) => execFileSync('xdotool', args.map(String));

// The local back end on a free loopback port with a data folder of its own,
// allowing the program's origin; its address once it listens.
async function startBackend(root) {
  const data = path.join(root, 'backend');
  fs.mkdirSync(data);
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: backendDir,
    env: {
      PATH: process.env.PATH ?? '',
      HOME: data,
      VELMOR_BACKEND_HOST: '127.0.0.1',
      VELMOR_BACKEND_PORT: '0',
      VELMOR_DEV_MODE: '1',
      VELMOR_LOG_LEVEL: 'silent',
      VELMOR_SCRYPT_COST: '10',
      VELMOR_REQUIRE_EMAIL_VERIFICATION: '0',
      VELMOR_DATA_DIR: data,
      VELMOR_CLIENT_ORIGINS: 'velmor-app://localhost',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  atEnd(() => child.kill('SIGKILL'));
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  return poll('the back end', () => /\[backend\] listening on (http:\/\/\S+)/.exec(output)?.[1], 60_000).catch((e) => {
    throw new Error(`${e.message}\n${output}`);
  });
}

// Presses on the drag source, moves over to `to` (screen pixels) in small
// steps, hovers a moment and lets go.
async function dragTo(to) {
  const from = { x: SOURCE.x + 100, y: SOURCE.y + 100 };
  xdotool('mousemove', from.x, from.y);
  await sleep(200);
  xdotool('mousedown', 1);
  await sleep(300);
  const steps = 20;
  for (let i = 1; i <= steps; i++) {
    xdotool('mousemove', Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
    await sleep(50);
  }
  for (let i = 0; i < 5; i++) {
    xdotool('mousemove', to.x + (i % 2), to.y);
    await sleep(100);
  }
  xdotool('mouseup', 1);
}

runTest(async (programs) => {
  const dirs = makeHome();
  // "main" opens where the test can find it.
  fs.mkdirSync(dirs.appData, { recursive: true });
  fs.writeFileSync(
    path.join(dirs.appData, '.window-state.json'),
    JSON.stringify({ main: { ...MAIN, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: false, fullscreen: false } }),
  );
  const file = path.join(dirs.root, 'notes from the field.txt');
  fs.writeFileSync(file, CONTENT);

  const program = await new Velmor(dirs).start();
  programs.push(program);
  let cdp = await program.page();
  // A test build's hooks come with a module that loads after the page.
  const testBuild = await poll('the test hooks', () => cdp.evaluate('!!window.__velmorTest'), 10_000).catch(() => false);

  // The drop target on the screen: the middle of the channel's messages with
  // a test build, else the middle of the window.
  let to = { x: MAIN.x + MAIN.width / 2, y: MAIN.y + MAIN.height / 2 };
  if (testBuild) {
    const backend = await startBackend(dirs.root);
    await cdp.evaluate(`(localStorage.setItem('velmor-test-backend', ${JSON.stringify(backend)}), location.reload(), true)`);
    cdp.close();
    await sleep(500);
    cdp = await program.page();
    await poll('the test hooks', () => cdp.evaluate('!!window.__velmorTest'));
    const id = `drop${Date.now().toString(36)}`;
    const registered = await cdp.evaluate(
      `window.__velmorTest.register('${id}@example.test', 'correct horse battery', 'Drop Tester', '${id}', null, 1990).then((r) => JSON.stringify(r))`,
    );
    check('a new user signs up and in', JSON.parse(registered).success === true, registered);
    // A new account meets the first-run tour, which would cover the channel: this test is past it.
    await cdp.evaluate(`(localStorage.setItem('velmor-feature-tour-seen:' + window.__velmorTest.session().userId, '1'), true)`);
    // Chatting needs a verified address: the link from the development mailbox.
    const mails = await (await fetch(`${backend}/api/dev/mailbox?to=${encodeURIComponent(`${id}@example.test`)}`)).json();
    const token = mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token;
    check('the verification mail arrives', !!token, JSON.stringify(mails));
    await cdp.evaluate(`(location.assign('/verify-email?token=' + ${JSON.stringify(encodeURIComponent(token ?? ''))}), true)`);
    await sleep(500);
    await poll('the verified user back in the program', () =>
      cdp.evaluate(`location.pathname === '/dashboard' && !!document.querySelector('[data-testid=server-rail]') && !!window.__velmorTest`),
    );
    const created = await cdp.evaluate(`window.__velmorTest.serverAction('createServer', [{ name: 'Dropbox Keepers' }]).then((r) => JSON.stringify(r))`);
    check('the user creates a server', JSON.parse(created).success === true, created);
    // Opened as the server dialog opens it: the server's page, which shows "general".
    await cdp.evaluate(`(location.assign('/servers/' + ${JSON.stringify(JSON.parse(created).serverId)}), true)`);
    await sleep(500);
    await poll('"general" open with its composer', () =>
      cdp.evaluate(`document.querySelector('[data-testid=channel-header] h1')?.textContent === 'general' && !!document.querySelector('[data-chat-input]')`),
    ).catch(async (e) => {
      throw new Error(`${e.message}: ${await cdp.evaluate('location.href + " " + document.body.innerText.slice(0, 400)').catch(() => '')}`);
    });
    const box = JSON.parse(await cdp.evaluate(`JSON.stringify(document.querySelector('.chan-messages').getBoundingClientRect())`));
    to = { x: Math.round(MAIN.x + box.x + box.width / 2), y: Math.round(MAIN.y + box.y + box.height / 2) };
  }

  // What the drop brings, read back as the page reads it, without taking the
  // drop away from the page's own handlers; a page without any handler of
  // its own gets the drop taken here, so that it does not navigate away.
  await cdp.evaluate(`(() => {
    window.__drops = [];
    const own = ${testBuild ? 'true' : 'false'};
    if (!own) document.addEventListener('dragover', (e) => e.preventDefault(), true);
    document.addEventListener('drop', (e) => {
      if (!own) e.preventDefault();
      for (const f of e.dataTransfer.files) f.text().then((text) => window.__drops.push({ name: f.name, text }));
    }, true);
    return true;
  })()`);

  const source = spawn(dragSource, [file, SOURCE.x, SOURCE.y], { stdio: ['ignore', 'pipe', 'pipe'] });
  atEnd(() => source.kill('SIGKILL'));
  let sourceOut = '';
  source.stdout.on('data', (d) => (sourceOut += d));
  await poll('the drag source', () => sourceOut.includes('ready'), 20_000);
  await dragTo(to);

  const drops = await poll('the drop on the page', () => cdp.evaluate('window.__drops.length ? window.__drops : null'), 20_000).catch(() => []);
  check(
    'a file dragged from another program reaches the page with its name and content',
    drops.length === 1 && drops[0].name === path.basename(file) && drops[0].text === CONTENT,
    JSON.stringify(drops),
  );
  await poll('the drag to end', () => sourceOut.includes('dropped'), 10_000).catch(() => false);
  check('the drag source saw the drop accepted', /dropped [1-9]/.test(sourceOut), sourceOut);
  if (testBuild) {
    const staged = await poll('the staged file', () =>
      cdp.evaluate(`[...document.querySelectorAll('[data-testid=composer-files] .composer-file__name')].map((n) => n.title).join('|') || null`),
    ).catch(() => '');
    check('the dropped file is staged in the composer', staged === path.basename(file), staged);
  } else {
    console.log('drop: the web build has no test pages; the composer part is skipped');
  }
  cdp.close();
}, 180_000);
