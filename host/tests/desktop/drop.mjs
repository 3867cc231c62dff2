// Desktop end-to-end test of drops: a file dragged from another program over
// the X display (a real XDND drag: the test's own drag source, driven by
// xdotool) lands on the page of "main" as an ordinary drop event that
// carries the file and its content. Run under a display server:
//
//   node drop.mjs <path to velmor> <path to velmor_drag_source>
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { atEnd, check, makeHome, poll, runTest, sleep, Velmor } from './lib.mjs';

const dragSource = process.argv[3];
const MAIN = { x: 40, y: 30, width: 1000, height: 700 };
const SOURCE = { x: 1300, y: 100 };

const xdotool = (...args) => execFileSync('xdotool', args.map(String));

runTest(async (programs) => {
  const dirs = makeHome();
  // "main" opens where the test can find it.
  fs.mkdirSync(dirs.appData, { recursive: true });
  fs.writeFileSync(
    path.join(dirs.appData, '.window-state.json'),
    JSON.stringify({ main: { ...MAIN, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: false, fullscreen: false } }),
  );
  const file = path.join(dirs.root, 'notes from the field.txt');
  fs.writeFileSync(file, 'dragged in from the file manager\n');

  const program = await new Velmor(dirs).start();
  programs.push(program);
  const cdp = await program.page();
  // The page's own handlers: what a drop brings, read back as the page reads it.
  await cdp.evaluate(`(() => {
    window.__drops = [];
    document.addEventListener('dragover', (e) => e.preventDefault(), true);
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      e.stopPropagation();
      for (const f of e.dataTransfer.files) f.text().then((text) => window.__drops.push({ name: f.name, text }));
    }, true);
    return true;
  })()`);

  const source = spawn(dragSource, [file, SOURCE.x, SOURCE.y], { stdio: ['ignore', 'pipe', 'pipe'] });
  atEnd(() => source.kill('SIGKILL'));
  let sourceOut = '';
  source.stdout.on('data', (d) => (sourceOut += d));
  await poll('the drag source', () => sourceOut.includes('ready'), 20_000);

  // Press on the source, move over to "main" in small steps, hover, release.
  const from = { x: SOURCE.x + 100, y: SOURCE.y + 100 };
  const to = { x: MAIN.x + MAIN.width / 2, y: MAIN.y + MAIN.height / 2 };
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

  const drops = await poll('the drop on the page', () => cdp.evaluate('window.__drops.length ? window.__drops : null'), 20_000).catch(() => []);
  check(
    'a file dragged from another program reaches the page with its name and content',
    drops.length === 1 && drops[0].name === path.basename(file) && drops[0].text === 'dragged in from the file manager\n',
    JSON.stringify(drops),
  );
  await poll('the drag to end', () => sourceOut.includes('dropped'), 10_000).catch(() => false);
  check('the drag source saw the drop accepted', /dropped [1-9]/.test(sourceOut), sourceOut);
  cdp.close();
}, 120_000);
