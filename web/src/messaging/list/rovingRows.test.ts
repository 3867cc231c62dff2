import { renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { nextStop, rowStops, syncTabStops, useRovingRows } from './rovingRows.ts';

/** Two groups: Ann's two messages (the first with a link and a reaction button), then Bob's one with an open action bar. */
function buildList(): HTMLElement {
  document.body.innerHTML = `
    <button id="before">channel</button>
    <div id="list">
      <div data-testid="message-group">
        <div class="mg-avatar"><div role="button" tabindex="0" id="ann-avatar"></div></div>
        <div class="mg-content">
          <div class="mg-head"><span role="button" tabindex="0" id="ann-name">Ann</span></div>
          <div data-testid="message" id="m1"><a href="https://example.test" id="m1-link">link</a><button id="m1-react">Add Reaction</button></div>
          <div data-testid="message" id="m2">second</div>
        </div>
      </div>
      <div data-testid="message-group">
        <div class="mg-avatar"><div role="button" tabindex="0" id="bob-avatar"></div></div>
        <div class="mg-content">
          <div class="mg-head"><span role="button" tabindex="0" id="bob-name">Bob</span></div>
          <div data-testid="message" id="m3"><div role="toolbar"><button id="m3-add">Add Reaction</button><button id="m3-reply">Reply</button></div></div>
        </div>
      </div>
    </div>
    <textarea id="after"></textarea>`;
  return document.getElementById('list')!;
}

const el = (id: string) => document.getElementById(id)!;
const tabbable = (list: HTMLElement) => [...list.querySelectorAll<HTMLElement>('*')].filter((node) => node.tabIndex >= 0 && (node.hasAttribute('tabindex') || node.matches('a[href], button'))).map((node) => node.id);

describe('the roving stop of the message list', () => {
  let list: HTMLElement;
  beforeEach(() => {
    list = buildList();
  });

  it('leaves one Tab stop in the list: the newest row, else the row last reached', () => {
    syncTabStops(list, null);
    expect(tabbable(list)).toEqual(['m3']);
    syncTabStops(list, el('m1'));
    expect(tabbable(list)).toEqual(['m1']);
    el('m1').remove();
    syncTabStops(list, el('m1'));
    expect(tabbable(list)).toEqual(['m3']);
  });

  it('walks a row left to right through avatar, name, the row, its content and its actions', () => {
    expect(rowStops(el('m1')).map((node) => node.id)).toEqual(['ann-avatar', 'ann-name', 'm1', 'm1-link', 'm1-react']);
    expect(rowStops(el('m2')).map((node) => node.id)).toEqual(['m2']);
    expect(rowStops(el('m3')).map((node) => node.id)).toEqual(['bob-avatar', 'bob-name', 'm3', 'm3-add', 'm3-reply']);
  });

  it.each([
    ['m1', 'ArrowDown', 'm2'],
    ['m2', 'ArrowDown', 'm3'],
    ['m3', 'ArrowDown', 'm3'],
    ['m3', 'ArrowUp', 'm2'],
    ['m1', 'ArrowUp', 'm1'],
    ['m3', 'ArrowRight', 'm3-add'],
    ['m3-add', 'ArrowRight', 'm3-reply'],
    ['m3-reply', 'ArrowRight', 'm3-reply'],
    ['m3', 'ArrowLeft', 'bob-name'],
    ['bob-name', 'ArrowLeft', 'bob-avatar'],
    ['bob-avatar', 'ArrowDown', 'm3'],
    ['ann-name', 'ArrowDown', 'm2'],
    ['m1-link', 'ArrowDown', 'm2'],
    ['m3-reply', 'Escape', 'm3'],
  ])('from %s, %s goes to %s', (from, key, to) => {
    expect(nextStop(list, el(from), key)?.id).toBe(to);
  });

  it.each([
    ['m3', 'Escape'],
    ['m3', 'Enter'],
    ['m3', 'Tab'],
  ])('leaves %s with %s to the page', (from, key) => {
    expect(nextStop(list, el(from), key)).toBeNull();
  });

  it("takes a row's action bar out of the Tab order as it shows, before the next frame", async () => {
    const { unmount } = renderHook(() => useRovingRows({ current: list }));
    try {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      expect(tabbable(list)).toEqual(['m3']);
      // A row focused by a Tab shows its bar; the next Tab must go past the list, not into the bar.
      el('m2').insertAdjacentHTML('beforeend', '<div role="toolbar"><button id="m2-heart">React with ❤️</button><button id="m2-more">More</button></div>');
      await Promise.resolve();
      expect(tabbable(list)).toEqual(['m3']);
      expect([el('m2-heart').tabIndex, el('m2-more').tabIndex]).toEqual([-1, -1]);
    } finally {
      unmount();
    }
  });

  it('keeps its hands off keys typed into a field in a row and off elements outside the list', () => {
    el('m2').innerHTML = '<textarea id="edit"></textarea>';
    expect(nextStop(list, el('edit'), 'ArrowUp')).toBeNull();
    expect(nextStop(list, el('after'), 'ArrowUp')).toBeNull();
  });
});
