// Game integrations in the real program under a window manager: installing a
// game-state integration into a Steam game of a fixture Steam folder, a
// game's report reaching the page without its token, uninstalling; a running
// "game" and a music player window found among the real processes and
// windows; starting a Steam game through the desktop's handler of the
// "steam" scheme, and without one; signed integration files.
//
//   node integrations.mjs <path to velmor>     (under a display server)
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { atEnd, check, makeHome, poll, runTest, sleep, Velmor, binary } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..', '..');
const buildDir = path.dirname(binary);
const windowHelper = path.join(buildDir, 'tests', 'velmor_test_window');

function helper(cmd, args, options = {}) {
  const proc = spawn(cmd, args, { stdio: 'ignore', ...options });
  atEnd(() => proc.kill('SIGKILL'));
  return proc;
}

function x(cmd, ...args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

// A Steam folder with two listed libraries; the game's manifest lies in the
// one whose app list does not name it.
function steamFixture(home) {
  const root = path.join(home, '.local', 'share', 'Steam');
  const listed = path.join(home, 'SteamLibrary');
  const other = path.join(home, 'Games', 'Steam Library 2');
  fs.mkdirSync(path.join(root, 'steamapps'), { recursive: true });
  fs.writeFileSync(
    path.join(root, 'steamapps', 'libraryfolders.vdf'),
    `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${listed}"\n\t\t"apps"\n\t\t{\n\t\t\t"570"\t\t"1"\n\t\t}\n\t}\n` +
      `\t"1"\n\t{\n\t\t"path"\t\t"${other}"\n\t\t"apps"\n\t\t{\n\t\t\t"440"\t\t"1"\n\t\t}\n\t}\n}\n`,
  );
  fs.mkdirSync(path.join(listed, 'steamapps'), { recursive: true });
  fs.mkdirSync(path.join(other, 'steamapps'), { recursive: true });
  fs.writeFileSync(
    path.join(other, 'steamapps', 'appmanifest_730.acf'),
    '"AppState"\n{\n\t"appid"\t\t"730"\n\t"installdir"\t\t"Counter-Strike Global Offensive"\n}\n',
  );
  const game = path.join(other, 'steamapps', 'common', 'Counter-Strike Global Offensive');
  fs.mkdirSync(path.join(game, 'game', 'csgo', 'cfg'), { recursive: true });
  return game;
}

// A handler of the "steam" scheme that records the address it was given.
function steamHandler(dirs) {
  const log = path.join(dirs.root, 'steam-handler.log');
  const script = path.join(dirs.root, 'steam-handler.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const apps = path.join(dirs.data, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(
    path.join(apps, 'velmor-test-steam.desktop'),
    `[Desktop Entry]\nType=Application\nName=Steam handler of the test\nExec=${script} %u\nMimeType=x-scheme-handler/steam;\nNoDisplay=true\n`,
  );
  fs.writeFileSync(path.join(dirs.config, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/steam=velmor-test-steam.desktop\n');
  return log;
}

function post(port, pathname, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port, path: pathname, method: 'POST', headers: { 'content-type': 'application/json' } },
      (res) => {
        res.resume();
        res.on('end', () => resolve({ status: res.statusCode, connection: res.headers.connection }));
      },
    );
    req.setTimeout(10_000, () => req.destroy(new Error('no answer')));
    req.on('error', reject);
    req.end(body);
  });
}

runTest(async (programs) => {
  helper('openbox', ['--sm-disable']);
  await poll('the window manager', () => x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK').includes('window id'), 15_000);

  const dirs = makeHome();
  const game = steamFixture(dirs.home);
  const app = await new Velmor(dirs).start();
  programs.push(app);
  const cdp = await app.page();

  // ---- The integrations file and the state before anything is installed ----
  const file = path.join(dirs.appData, 'integrations.json');
  await poll('integrations.json', () => fs.existsSync(file));
  check('integrations.json is readable by its owner only', (fs.statSync(file).mode & 0o777) === 0o600);
  const before = await cdp.invoke('integrations_state');
  check(
    'integrations_state before installing',
    before.ok && before.value.port === JSON.parse(fs.readFileSync(file, 'utf8')).port && before.value.receiverRunning === false &&
      JSON.stringify(before.value.installed) === '{}',
    JSON.stringify(before),
  );
  const token = JSON.parse(fs.readFileSync(file, 'utf8')).token;
  check('the token is never written to the log', !app.out.includes(token) && !app.err.includes(token));

  // ---- Install, report, uninstall ----
  const req = { integrationId: 'cs2', steamAppId: '730', cfgDir: 'game\\csgo//cfg', blocks: ['map', 'round'], throttle: 0.01, buffer: 0.1, heartbeat: 600, timeout: 5 };
  const located = await cdp.invoke('integration_locate_game', '{ steamAppId: "730" }');
  check('integration_locate_game finds the game in the library that does not list it', located.ok && located.value === game, JSON.stringify(located));
  const installed = await cdp.invoke('integration_install_gsi', `{ req: ${JSON.stringify(req)} }`);
  const cfgPath = path.join(game, 'game', 'csgo', 'cfg', 'gamestate_integration_velmor_cs2.cfg');
  check('integration_install_gsi answers the file and the port', installed.ok && installed.value.cfgPath === cfgPath, JSON.stringify(installed));
  const running = await poll('the receiver', async () => {
    const s = await cdp.invoke('integrations_state');
    return s.ok && s.value.receiverRunning && app.out.includes('[Integrations] GSI receiver on 127.0.0.1:') ? s.value : null;
  });
  const port = running.port;
  const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
  check('integrations_state reports the installed game', JSON.stringify(running.installed) === JSON.stringify({ cs2: { steamAppId: '730', cfgPath, cfgPresent: true } }), JSON.stringify(running));
  check('integrations.json holds the entry with the clamped settings', saved.port === port && JSON.stringify(saved.installed.cs2.spec) === JSON.stringify({ blocks: ['map', 'round'], throttle: 0.1, buffer: 0.1, heartbeat: 120, timeout: 5 }), JSON.stringify(saved));
  const cfg = fs.readFileSync(cfgPath, 'utf8');
  check('the game configuration names the receiver and the token', cfg.includes(`"uri" "http://127.0.0.1:${port}/gsi/cs2"`) && cfg.includes(`"token" "${saved.token}"`) && cfg.includes('"throttle" "0.1"') && cfg.includes('"heartbeat" "120.0"'), cfg);

  await cdp.evaluate('window.__gsi = []; __VELMOR__.listen("integration://gsi", (e) => window.__gsi.push(e)); true');
  await sleep(300);  // the listening is registered through the bridge
  const answer = await post(port, '/gsi/cs2', JSON.stringify({ map: { name: 'de_dust2', round: 3 }, auth: { token: saved.token } }));
  check('a report with the token is answered 200, kept alive', answer.status === 200 && answer.connection === 'keep-alive', JSON.stringify(answer));
  const events = await poll('the report on the page', async () => {
    const seen = await cdp.evaluate('window.__gsi');
    return seen.length ? seen : null;
  });
  check('the page gets the report without its token', JSON.stringify(events[0]) === JSON.stringify({ integrationId: 'cs2', payload: { map: { name: 'de_dust2', round: 3 } } }), JSON.stringify(events));
  const refused = await post(port, '/gsi/cs2', JSON.stringify({ auth: { token: 'x'.repeat(64) } }));
  check('a report with another token is refused', refused.status === 401, JSON.stringify(refused));

  const removed = await cdp.invoke('integration_uninstall_gsi', '{ integrationId: "cs2" }');
  check('integration_uninstall_gsi removes the file', removed.ok && removed.value === null && !fs.existsSync(cfgPath), JSON.stringify(removed));
  const after = await cdp.invoke('integrations_state');
  check('nothing is installed afterwards, the receiver still runs', after.ok && JSON.stringify(after.value.installed) === '{}' && after.value.receiverRunning, JSON.stringify(after));

  // ---- A running game among the real processes ----
  const bin = path.join(dirs.root, 'bin');
  fs.mkdirSync(bin);
  const overwatch = path.join(bin, 'Overwatch.exe');
  fs.copyFileSync('/bin/sleep', overwatch);
  fs.chmodSync(overwatch, 0o755);
  helper(overwatch, ['120']);
  const games = await poll('the running game', async () => {
    const got = await cdp.invoke('get_running_games');
    return got.ok && got.value.length ? got.value : null;
  });
  check(
    'get_running_games names the game once, with the executable as it runs',
    games.length === 1 && games[0].name === 'Overwatch' && games[0].exe_name === 'Overwatch.exe' && games[0].id === '356875221078245376' && games[0].steam_app_id === '2357570' &&
      JSON.stringify(Object.keys(games[0])) === JSON.stringify(['name', 'exe_name', 'id', 'icon', 'cover', 'steam_app_id']),
    JSON.stringify(games),
  );

  // ---- The music player's window ----
  const none = await cdp.invoke('get_spotify_track');
  check('no player: no track', none.ok && none.value === null, JSON.stringify(none));
  const spotify = path.join(bin, 'spotify');
  fs.copyFileSync(windowHelper, spotify);
  fs.chmodSync(spotify, 0o755);
  helper(spotify, ['  Artist - Song  ']);
  const track = await poll('the playing track', async () => {
    const got = await cdp.invoke('get_spotify_track');
    return got.ok && got.value ? got.value : null;
  });
  check('get_spotify_track reads the title of the player window, trimmed', JSON.stringify(track) === '{"track":"Artist - Song"}', JSON.stringify(track));

  // ---- Statistics ----
  const stats = await cdp.invoke('get_resource_stats');
  check(
    'get_resource_stats answers the four figures in order',
    stats.ok && JSON.stringify(Object.keys(stats.value)) === JSON.stringify(['cpu_percent', 'app_memory_mb', 'net_rx_kbps', 'net_tx_kbps']) && stats.value.app_memory_mb > 0,
    JSON.stringify(stats),
  );

  // ---- Starting a Steam game ----
  const noHandler = await cdp.invoke('launch_steam_app', '{ steamAppId: "570" }');
  check('without a handler of the steam scheme the start is refused with the system text', !noHandler.ok && noHandler.error.length > 0 && noHandler.error !== 'invalid steam app id', JSON.stringify(noHandler));
  const log = steamHandler(dirs);
  const launched = await poll('the handler of the steam scheme', async () => {
    const got = await cdp.invoke('launch_steam_app', '{ steamAppId: "570" }');
    return got.ok ? got : null;
  }, 15_000).catch((e) => ({ ok: false, error: e.message }));
  check('launch_steam_app answers null once a handler is registered', launched.ok && launched.value === null, JSON.stringify(launched));
  const handed = await poll('the address at the handler', () => fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('steam://run/570'), 10_000).catch(() => false);
  check('the handler gets steam://run/570', handed, fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : 'no log');
  const bad = await cdp.invoke('launch_steam_app', '{ steamAppId: "57O" }');
  check('a bad app id is refused', !bad.ok && bad.error === 'invalid steam app id', JSON.stringify(bad));

  // ---- Signed integration files ----
  const cache = fs.existsSync(path.join(buildDir, 'CMakeCache.txt')) ? fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8') : '';
  const builtKey = (cache.match(/^VELMOR_INTEGRATIONS_PUBKEY:STRING=(.*)$/m) || [])[1] || '';
  const pubFile = path.join(repo, '.run', 'keys', 'integrations.pub');
  const content = 'export function run() { return 1; }\n';
  const signed = path.join(dirs.root, 'module.js');
  fs.writeFileSync(signed, content);
  if (builtKey && fs.existsSync(pubFile) && fs.readFileSync(pubFile, 'utf8').includes(builtKey)) {
    execFileSync('node', [path.join(repo, 'scripts', 'integrations-key.mjs'), 'sign', signed]);
    const signature = fs.readFileSync(`${signed}.minisig`, 'utf8');
    const good = await cdp.invoke('integration_verify', `{ content: ${JSON.stringify(content)}, signature: ${JSON.stringify(signature)} }`);
    check('a file signed with the build key verifies', good.ok && good.value === true, JSON.stringify(good));
    const changed = await cdp.invoke('integration_verify', `{ content: ${JSON.stringify(content + ' ')}, signature: ${JSON.stringify(signature)} }`);
    check('a changed file does not', changed.ok && changed.value === false, JSON.stringify(changed));
  } else {
    const noKey = await cdp.invoke('integration_verify', '{ content: "x", signature: "untrusted comment: x\\nRUQ=\\ntrusted comment: x\\nAA==\\n" }');
    check('without a build key nothing verifies', noKey.ok && noKey.value === false, JSON.stringify(noKey));
  }
  cdp.close();
}, 200_000);
