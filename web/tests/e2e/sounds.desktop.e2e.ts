// Custom notification sounds inside the desktop engine (Qt WebEngine) under
// Xvfb: on the sounds test page served from the program's own scheme, a short
// sound is kept in the engine's IndexedDB for that origin and a sound over six
// seconds is refused; the kept sound and its name are still there after the
// program quits and starts again with the same profile.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { afterAll, describe, expect, it } from 'vitest';
import type {} from '../../src/notifications/testPage/soundsPage.types.ts';
import { desktopHome, DESKTOP_BINARY, DESKTOP_ORIGIN, HAVE_DESKTOP_BINARY, poll, startDesktop, type DesktopProgram } from './desktop.ts';
import { wav } from './wav.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[sounds.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('custom notification sounds in the desktop engine', () => {
  const home = desktopHome();
  let program: DesktopProgram | undefined;

  afterAll(async () => {
    await program?.stop();
    home.remove();
  }, 30_000);

  /** The program on the sounds test page, with this test's profile. */
  async function openSoundsPage(): Promise<DesktopProgram> {
    const started = await startDesktop(home.env);
    await started.client.Page.enable();
    await started.client.Page.navigate({ url: `${DESKTOP_ORIGIN}/__test__/sounds.html` });
    await poll('the sounds page', () => started.evaluate<boolean>('document.readyState === "complete" && !!window.__soundsPage')).catch((error: Error) => {
      throw new Error(`${error.message}: does the program embed a web build made with "npm run build:test"?\n${started.log()}`);
    });
    return started;
  }

  it('keeps a short sound in the engine database of the app origin across a restart, and refuses a long one', { timeout: 180_000 }, async () => {
    program = await openSoundsPage();
    const offer = (kind: 'dm' | 'channel', bytes: number[], name: string) =>
      program!.evaluate<string | null>(`window.__soundsPage.setCustomSound(${JSON.stringify(kind)}, ${JSON.stringify(bytes)}, 'audio/wav', ${JSON.stringify(name)})`);
    const stored = (kind: 'dm' | 'channel') => program!.evaluate<number | null>(`window.__soundsPage.storedSize(${JSON.stringify(kind)})`);

    expect(await program.evaluate<string>('location.origin')).toBe(DESKTOP_ORIGIN);
    expect(await offer('channel', wav(7), 'long.wav')).toBe('too-long');
    const chime = wav(2);
    expect(await offer('dm', chime, 'chime.wav')).toBeNull();
    expect(await stored('dm')).toBe(chime.length);
    expect(await stored('channel')).toBeNull();
    expect(await program.evaluate<string[]>('indexedDB.databases().then((list) => list.map((db) => db.name))')).toContain('velmor-sounds');

    // Quit the program's own way, so that the engine writes its storage out as on a user's quit.
    await program.evaluate(`(setTimeout(() => __VELMOR__.invoke('plugin:process|exit', { code: 0 }), 100), true)`);
    expect(await program.waitForExit(20_000), program.log()).toEqual({ code: 0, signal: null });
    await program.stop();
    program = await openSoundsPage();
    expect(await stored('dm')).toBe(chime.length);
    expect(await program.evaluate<string | null>('window.__soundsPage.prefs().dm.fileName')).toBe('chime.wav');
  });
});
