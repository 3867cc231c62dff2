// The calendar's week grid and a two-pane workspace inside the desktop engine
// (Qt WebEngine) under Xvfb, each saved as a screenshot for a person to look
// at; the layout editor's "Notes" block, dragged onto the right edge of the
// page, opens the notes pane beside it; the editor's date-time inputs work in
// this engine.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY, poll } from './desktop.ts';


if (!HAVE_DESKTOP_BINARY) console.log(`[calendar.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('the calendar and the workspace in the desktop program', () => {
  let owner: TestAccount;
  let serverId: string;
  let channelId: string;

  const desktop = desktopSuite('calendar.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('desk');
      serverId = (await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Guild' }, owner.token)).server_id;
      channelId = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'events', type: 'calendar' }, owner.token)).channel.id;
      const now = new Date();
      const at = (dayOffset: number, hour: number, minute = 0) =>
        new Date(now.getFullYear(), now.getMonth(), now.getDate() - now.getDay() + dayOffset, hour, minute).toISOString();
      const events: [string, string, string, string, string][] = [
        ['Stand-up', at(1, 9), at(1, 9, 30), 'Voice room', 'var(--role-staff)'],
        ['Raid night', at(2, 20), at(2, 23), 'The keep', 'var(--role-owner)'],
        ['Design review', at(3, 10, 30), at(3, 11, 15), 'Board room', 'var(--role-l10)'],
        ['Late patch', at(4, 23), at(5, 1), '', 'var(--role-admin)'],
        ['Quiz', at(5, 14), at(5, 16), 'General', 'var(--role-vet)'],
      ];
      for (const [title, startTime, endTime, location, color] of events) {
        await api.call('POST', '/calendar/create', { serverId, channelId, title, startTime, endTime, location, color }, owner.token);
      }
    },
  });

  const { run, until, signIn, go, shootApp: shoot } = desktop;
  const press = (selector: string) => run(`(document.querySelector(${JSON.stringify(selector)}).click(), true)`);
  const pressText = (selector: string, text: string) =>
    run(`([...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)}).click(), true)`);

  it('draws the week grid and takes a date-time input', { timeout: 120_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);
    await go(`/servers/${serverId}/channels/${channelId}`);
    await until('the calendar', `document.querySelectorAll('[data-testid=calendar-month] [data-testid=calendar-event]').length >= 3`, 30_000);
    await pressText('.cal-tab', 'Week');
    await until('the week grid', `document.querySelectorAll('[data-testid=calendar-week] [data-testid=calendar-event]').length >= 5`);
    // The 10:30 to 11:15 event fills the lower half of its first hour.
    const design = await run<string[]>(
      `[...document.querySelectorAll('[data-testid=calendar-week] [data-testid=calendar-event]')].filter((e) => e.textContent.includes('Design review')).map((e) => e.style.top + ' ' + e.style.height)`,
    );
    expect(design).toEqual(['50% 50%', '0% 25%']);
    await run(`(document.querySelector('.cal-hours__slot[data-hour="8"]').scrollIntoView({ block: 'start' }), true)`);
    await shoot('desktop-calendar-week.png');

    // The editor's date-time inputs take a typed value in this engine.
    await pressText('button', 'New');
    await until('the editor', `!!document.querySelector('[data-testid=event-editor] input[type=datetime-local]')`);
    const value = await run<string>(`(() => {
      const input = document.querySelectorAll('[data-testid=event-editor] input[type=datetime-local]')[0];
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setter.call(input, '2030-05-04T18:45');
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return input.value;
    })()`);
    expect(value).toBe('2030-05-04T18:45');
    await pressText('button', 'Cancel');
  });

  it('opens the notes block beside the page and draws two panes', { timeout: 120_000 }, async () => {
    await go(`/servers/${serverId}/channels/${channelId}`);
    await until('the calendar', `!!document.querySelector('[data-testid=split-main] [data-testid=calendar]')`, 30_000);
    await press('[aria-label="Edit layout"]');
    await until('the layout editor blocks', `[...document.querySelectorAll('[data-testid=layout-editor-bottom] button')].some((b) => b.textContent.trim() === 'Notes')`);
    // The block's own drag start fills the drag data; it is released near the right edge of the page.
    await run(`(() => {
      const block = [...document.querySelectorAll('[data-testid=layout-editor-bottom] button')].find((b) => b.textContent.trim() === 'Notes');
      const area = document.querySelector('[data-testid=split-main]');
      const box = area.getBoundingClientRect();
      const transfer = new DataTransfer();
      block.dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: transfer }));
      const at = { clientX: box.right - 20, clientY: box.top + box.height / 2, bubbles: true, cancelable: true, dataTransfer: transfer };
      area.dispatchEvent(new DragEvent('dragover', at));
      area.dispatchEvent(new DragEvent('drop', at));
      block.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: transfer }));
      return true;
    })()`);
    await until('the notes pane', `!!document.querySelector('[data-testid=workspace-pane][data-pane-id=notes] textarea')`);
    await press('[aria-label="Edit layout"]');
    await run(`(() => {
      const notes = document.querySelector('[data-pane-id=notes] textarea');
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      setter.call(notes, 'Bring the banners\\nBook the voice room for Friday');
      notes.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    })()`);
    // 40 % of the workspace, less what the main pane's minimum width keeps in this window.
    const share = await poll('the notes pane laid out', async () => {
      const value = await run<number>(`(() => {
        const w = document.querySelector('[data-testid=workspace]').getBoundingClientRect();
        const p = document.querySelector('[data-testid=workspace-pane][data-pane-id=notes]').getBoundingClientRect();
        return p.width / w.width;
      })()`);
      return value > 0.2 ? value : null;
    });
    expect(share).toBeLessThan(0.45);
    await until('the tab strip', `document.querySelectorAll('.dv-velmor .ws-tab').length === 2`);
    await shoot('desktop-workspace-two-panes.png');
  });
});
