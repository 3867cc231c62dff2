// The title bar's tab strip in the real desktop program, driven by the mouse:
// a tab dragged past the middle of its neighbour takes its place while the
// button is held, is drawn raised above it, settles into its place when
// released, the new order is stored, and the release selects nothing.
// Without the program the suite is skipped.
import { describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[tabStrip.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

const TABS = `[...document.querySelectorAll('[data-testid=server-tab]')]`;
const LABELS = `${TABS}.map((tab) => tab.querySelector('.srvtab__label').textContent)`;

describe.skipIf(!HAVE_DESKTOP_BINARY)('the tab strip in the desktop program', () => {
  let owner: TestAccount;
  const servers: string[] = [];
  const desktop = desktopSuite('tabStrip.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('tabs');
      for (const name of ['Alpha', 'Beta']) {
        servers.push((await api.call<{ server_id: string }>('POST', '/create_server', { name }, owner.token)).server_id);
      }
    },
  });
  const { run, until } = desktop;
  const mouse = (type: 'mousePressed' | 'mouseMoved' | 'mouseReleased', x: number, y: number) =>
    desktop.program.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: type === 'mouseMoved' ? 0 : 1 });

  it('puts a dragged tab past its neighbour, stores the order and keeps the selection', async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await desktop.signIn(owner.email);
    // Each visit opens (or, on a second try, selects) its server's tab, on the new document.
    for (const [at, name] of ['Alpha', 'Beta'].entries()) {
      await desktop.go(`/servers/${servers[at]}`);
      await until(
        `the tab of ${name} selected`,
        `location.pathname.startsWith('/servers/${servers[at]}') && document.querySelector('[role=tab][aria-selected=true] .srvtab__label')?.textContent === '${name}'`,
        30_000,
      );
    }
    await until('both tabs named', `${LABELS}.filter((label) => label === 'Alpha' || label === 'Beta').length === 2`, 30_000);
    await until('the boot splash to go', `document.getElementById('boot-splash')?.hidden !== false`, 30_000);
    const before = await run<string[]>(LABELS);
    const selected = await run<string>(`document.querySelector('[role=tab][aria-selected=true] .srvtab__label').textContent`);
    const where = await run<string>('location.pathname');
    const [first, second] = await run<{ x: number; y: number; width: number }[]>(
      `${TABS}.map((tab) => { const box = tab.getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + box.height / 2, width: box.width }; })`,
    );
    // The press lands on the first tab itself, not on its close button or anything above it.
    const grip = { x: first.x - first.width / 4, y: first.y };
    expect(await run<boolean>(`!!document.elementFromPoint(${grip.x}, ${grip.y})?.closest('[data-testid=server-tab]') && !document.elementFromPoint(${grip.x}, ${grip.y})?.closest('[data-testid=close-tab]')`)).toBe(true);

    await mouse('mousePressed', grip.x, grip.y);
    const travel = second.x - first.x + 8;
    for (let step = 1; step <= 10; step += 1) await mouse('mouseMoved', grip.x + (travel * step) / 10, grip.y);
    await until('the tabs swapped while held', `JSON.stringify(${LABELS}) === ${JSON.stringify(JSON.stringify([...before].reverse()))}`);
    expect(await run<string>(`${TABS}.find((tab) => tab.querySelector('.srvtab__label').textContent === ${JSON.stringify(before[0])}).style.zIndex`)).toBe('1');
    await mouse('mouseReleased', grip.x + travel, grip.y);

    await until('the tabs at rest', `${TABS}.every((tab) => tab.style.transform === '' && tab.style.zIndex === '')`);
    expect(await run<string[]>(LABELS)).toEqual([...before].reverse());
    expect(await run<string>(`document.querySelector('[role=tab][aria-selected=true] .srvtab__label').textContent`)).toBe(selected);
    expect(await run<string>('location.pathname')).toBe(where);
    const stored = await run<string>(`localStorage.getItem('velmor-server-tabs')`);
    const order = (JSON.parse(stored) as { state: { tabs: { targetId: string }[] } }).state.tabs.map((tab) => tab.targetId);
    const ids = new Map([
      ['Alpha', servers[0]],
      ['Beta', servers[1]],
    ]);
    expect(order).toEqual([...before].reverse().map((label) => ids.get(label)));
  }, 120_000);
});
