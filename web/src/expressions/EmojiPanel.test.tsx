import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter } from 'react-router';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { installFetch, json, signInAs } from '../core/testing/fakes.ts';
import { emojiCatalogue, emojiState, personalEmoji, TONE_KEY } from '../core/emoji/index.ts';
import { serverStoreState } from '../core/serverStore/index.ts';
import type { Server } from '../core/records/index.ts';
import { EmojiPanel } from './EmojiPanel.tsx';

// The full set's load is held back until the first test has looked at the waiting panel.
const setGate = vi.hoisted(() => {
  let open = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
});
vi.mock('../core/emoji/pickerData.ts', async (original) => {
  await setGate.opened;
  return original();
});

beforeAll(() => activateBaseLocale());
beforeEach(async () => {
  await signInAs('u1');
  localStorage.clear();
  installFetch(() => json([]));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  serverStoreState.servers = [{ id: 's1', name: 'Big' } as Server];
  emojiState.serverEmojis = {
    s1: Array.from({ length: 30 }, (_, i) => ({ id: `e${i}`, serverId: 's1', name: `blob_${i}`, url: `http://127.0.0.1:1/e${i}.png`, animated: false })),
  };
  Object.assign(personalEmoji, { items: [], loaded: true, loading: false, failed: false, supported: true, slots: 0 });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  serverStoreState.servers = [];
  emojiState.serverEmojis = {};
});

function draw(props: { idSyntax?: boolean } = {}) {
  const onEmojiSelect = vi.fn();
  render(
    <MemoryRouter>
      <I18nProvider i18n={i18n}>
        <EmojiPanel serverId="s1" onEmojiSelect={onEmojiSelect} {...props} />
      </I18nProvider>
    </MemoryRouter>,
  );
  return onEmojiSelect;
}

const serverCells = () => screen.queryAllByRole('gridcell').filter((cell) => cell.getAttribute('aria-label')?.startsWith(':blob_'));

describe('emoji panel on its first opening', () => {
  it('asks for the personal emoji at once, keeps the focus and the typing in its search field while the set loads, then searches what was typed', async () => {
    Object.assign(personalEmoji, { loaded: false, loading: false, slots: null });
    const requests = installFetch(() => json([]));
    // Drawn within an awaited act, where the test renderer follows a part that waits.
    const select = await act(async () => draw());
    const waiting = screen.getByRole('textbox', { name: 'Search emoji' });
    expect(document.activeElement).toBe(waiting);
    expect(screen.queryAllByRole('gridcell')).toHaveLength(0);
    await waitFor(() => expect(requests.map((request) => request.url)).toContainEqual(expect.stringContaining('/api/users/@me/emojis')));
    await act(async () => fireEvent.change(waiting, { target: { value: 'thumbsup' } }));

    setGate.open();
    await screen.findByRole('gridcell', { name: ':+1:' });
    const box = screen.getByRole<HTMLInputElement>('textbox', { name: 'Search emoji' });
    expect(box.value).toBe('thumbsup');
    expect(document.activeElement).toBe(box);
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(select).toHaveBeenLastCalledWith({ emoji: '👍' });
  });
});

describe('emoji panel', () => {
  beforeAll(async () => {
    // The panel draws at once once the full set is in.
    setGate.open();
    await emojiCatalogue.load();
  });

  it('shortens a server of 30 emoji to 23 until "Show 7 more", and again after collapsing', async () => {
    draw();
    expect(serverCells()).toHaveLength(23);
    fireEvent.click(screen.getByRole('button', { name: 'Show 7 more' }));
    expect(serverCells()).toHaveLength(30);
    const header = () => screen.getAllByRole('button', { name: 'Big' }).find((button) => button.hasAttribute('aria-expanded'))!;
    fireEvent.click(header());
    expect(serverCells()).toHaveLength(0);
    fireEvent.click(header());
    expect(serverCells()).toHaveLength(23);
  });

  it('hands out the toned character, the name of an own server emoji, or its token in reaction mode', async () => {
    localStorage.setItem(TONE_KEY, '3');
    const select = draw();
    fireEvent.change(screen.getByRole('textbox', { name: 'Search emoji' }), { target: { value: 'thumbsup' } });
    await waitFor(() => expect(screen.getByRole('gridcell', { name: ':+1:' })).toBeTruthy());
    fireEvent.click(screen.getByRole('gridcell', { name: ':+1:' }));
    expect(select).toHaveBeenLastCalledWith({ emoji: '👍🏽' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Search emoji' }), { target: { value: 'blob_3' } });
    await waitFor(() => expect(screen.getByRole('gridcell', { name: ':blob_3:' })).toBeTruthy());
    fireEvent.click(screen.getByRole('gridcell', { name: ':blob_3:' }));
    expect(select).toHaveBeenLastCalledWith({ emoji: ':blob_3:' });
    cleanup();
    const reacting = draw({ idSyntax: true });
    fireEvent.click(screen.getByRole('gridcell', { name: ':blob_0:' }));
    expect(reacting).toHaveBeenLastCalledWith({ emoji: '<:blob_0:e0>' });
    // Both picks are remembered for "Frequently used".
    expect(Object.keys(JSON.parse(localStorage.getItem('velmor_picker_recents_v1')!)).sort()).toEqual(['c:e0', 'c:e3', 'u:+1']);
  });

  it('ranks a search, says when nothing matches, and picks the first result with Enter', async () => {
    const select = draw();
    const box = screen.getByRole('textbox', { name: 'Search emoji' });
    fireEvent.change(box, { target: { value: 'zzzz' } });
    await waitFor(() => expect(screen.getByText('No emoji match “zzzz”')).toBeTruthy());
    fireEvent.change(box, { target: { value: 'smile' } });
    await waitFor(() => expect(screen.getAllByRole('gridcell')[0].getAttribute('aria-label')).toBe(':smile:'));
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(select).toHaveBeenLastCalledWith({ emoji: '😄' });
  });
  it('leaves Arrow Left to the caret while searching, and moves the selection in keyboard mode', async () => {
    draw();
    const box = screen.getByRole('textbox', { name: 'Search emoji' });
    const activeLabel = () => document.querySelector('.ep-cell-active')?.getAttribute('aria-label') ?? null;
    fireEvent.change(box, { target: { value: 'smile' } });
    await waitFor(() => expect(screen.getAllByRole('gridcell')[0].getAttribute('aria-label')).toBe(':smile:'));
    // No keyboard selection yet and text in the box: the key is the caret's.
    expect(fireEvent.keyDown(box, { key: 'ArrowLeft' })).toBe(true);
    expect(activeLabel()).toBeNull();
    // Arrow Down selects the first cell and switches to keyboard mode, where Right and Left move it.
    expect(fireEvent.keyDown(box, { key: 'ArrowDown' })).toBe(false);
    expect(activeLabel()).toBe(':smile:');
    const second = screen.getAllByRole('gridcell')[1].getAttribute('aria-label');
    expect(fireEvent.keyDown(box, { key: 'ArrowRight' })).toBe(false);
    expect(activeLabel()).toBe(second);
    expect(fireEvent.keyDown(box, { key: 'ArrowLeft' })).toBe(false);
    expect(activeLabel()).toBe(':smile:');
  });
});
