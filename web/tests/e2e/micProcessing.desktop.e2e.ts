// The microphone's processing inside the real desktop program (Qt WebEngine under Xvfb, Chromium's
// fake capture devices): after a join the published microphone carries the "velmor-mic" processor
// with its noise filter node, whose SIMD build loads through the program's own scheme; with the
// test switch for the plain build, that one loads too. A blocked microphone is explained with the
// texts for a desktop other than Windows and macOS, without a settings button. Without the program
// the suite is skipped.
import { describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, DESKTOP_ORIGIN, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[micProcessing.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('microphone processing in the desktop program', () => {
  let owner: TestAccount;
  let serverId: string;
  let lobby: string;

  const desktop = desktopSuite('micProcessing.desktop', {
    env: () => ({ QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream --autoplay-policy=no-user-gesture-required' }),
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('mic');
      serverId = (await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Studio' }, owner.token)).server_id;
      lobby = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Lobby', type: 'voice' }, owner.token)).channel.id;
    },
  });
  const { run, until, signIn, go } = desktop;
  const processor = `JSON.stringify(window.__velmorTest.calls.micProcessor())`;
  const joined = (build: string) =>
    until(`the ${build} noise filter on the microphone`, `(() => { const p = ${processor.replace('JSON.stringify', '')}; return p.name === 'velmor-mic' && p.filtering && p.build === '${build}'; })()`, 30_000);

  it('filters the published microphone with the SIMD build, and with the plain build when forced', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);
    await go(`/servers/${serverId}`);
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    expect(await run<boolean>(`window.__velmorTest.voice.join(${JSON.stringify(serverId)}, ${JSON.stringify(lobby)})`)).toBe(true);
    await joined('simd');
    const simd = JSON.parse(await run<string>(processor)) as { wasmUrl: string };
    expect(simd.wasmUrl).toMatch(new RegExp(`^${DESKTOP_ORIGIN}/assets/rnnoise_simd-[\\w-]+\\.wasm$`));

    // A fresh page loads the library again; leave first so the page does not rejoin on its own.
    await run(`window.__velmorTest.voice.leave().then(() => (window.__leftPage = true))`);
    await go(`/servers/${serverId}`);
    await until('the new page', `document.readyState === 'complete' && !!window.__velmorTest && !window.__leftPage`, 30_000);
    await run(`(window.__velmorTest.calls.forcePlainNoiseFilter(true), true)`);
    expect(await run<boolean>(`window.__velmorTest.voice.join(${JSON.stringify(serverId)}, ${JSON.stringify(lobby)})`)).toBe(true);
    await joined('plain');
    const plain = JSON.parse(await run<string>(processor)) as { wasmUrl: string };
    expect(plain.wasmUrl).toMatch(new RegExp(`^${DESKTOP_ORIGIN}/assets/rnnoise-[\\w-]+\\.wasm$`));
  });

  it('explains a blocked microphone with the texts of this desktop and no settings button', { timeout: 120_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);
    await go(`/servers/${serverId}`);
    await until('the signed-in page', `document.readyState === 'complete' && !!window.__velmorTest && !!document.querySelector('[data-testid="user-panel"]')`, 30_000);
    const dialog = `[...document.querySelectorAll('[role="dialog"]')].find((d) => d.textContent.includes('Microphone blocked'))`;
    await run(`(window.dispatchEvent(new CustomEvent('velmor:mic-permission-blocked')), true)`);
    await until('the blocked-microphone dialog', `!!${dialog}`);
    const seen = JSON.parse(await run<string>(`JSON.stringify({ text: ${dialog}.textContent, buttons: [...${dialog}.querySelectorAll('button')].map((b) => b.textContent.trim()).filter(Boolean) })`)) as { text: string; buttons: string[] };
    expect(seen.text).toContain('Your system is blocking Velmor from using your microphone. Nobody can hear you until it is allowed.');
    expect(seen.text).toContain("Check your desktop's privacy settings for microphone access");
    expect(seen.text).toContain('Make sure no other app has the microphone open');
    expect(seen.buttons).toEqual(['Stay muted', 'Try again']);
    await run(`([...${dialog}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Stay muted').click(), true)`);
    await until('the dialog to close', `!${dialog}`);
  });
});
