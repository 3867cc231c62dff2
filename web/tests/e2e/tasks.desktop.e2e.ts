// A task channel inside the desktop engine (Qt WebEngine) under Xvfb: the
// board of a channel with tasks in several columns, and a task page with its
// properties and document, each saved as a screenshot for a person to look at.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';


if (!HAVE_DESKTOP_BINARY) console.log(`[tasks.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('a task channel in the desktop program', () => {
  let owner: TestAccount;
  let serverId: string;
  let channelId: string;
  let pageTask: string;

  const desktop = desktopSuite('tasks.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('desk');
      const created = await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Workshop' }, owner.token);
      serverId = created.server_id;
      channelId = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'roadmap', type: 'tasks' }, owner.token)).channel.id;
      const today = new Date();
      const day = (offset: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset).toLocaleDateString('en-CA');
      const tasks: [string, Record<string, unknown>][] = [
        ['Draft the release notes', { status: 'todo', priority: 'high', dueDate: day(2), assigneeId: owner.userId }],
        ['Fix the login banner', { status: 'in_progress', priority: 'urgent', dueDate: day(-1) }],
        ['Review the new icons', { status: 'review', priority: 'medium', dueDate: day(0) }],
        ['Ship version 2.4', { status: 'done', priority: 'low' }],
        ['Old idea', { status: 'cancelled', priority: 'low' }],
        ['Plan the next quarter', { status: 'todo', priority: 'medium' }],
      ];
      const ids: string[] = [];
      for (const [title, fields] of tasks) {
        ids.push((await api.call<{ task: { id: string } }>('POST', '/tasks/create', { title, serverId, channelId, ...fields }, owner.token)).task.id);
      }
      pageTask = ids[0]!;
      const property = (await api.call<{ property: { id: string } }>('POST', `/api/v2/channels/${channelId}/task-properties`, { type: 'text', name: 'Audience' }, owner.token)).property;
      await api.call('PUT', `/api/v2/tasks/${pageTask}/values/${property.id}`, { value: 'Everyone' }, owner.token);
      // The page's document: a heading, a paragraph and a to-do list.
      const doc = new Y.Doc();
      const heading = new Y.XmlElement('heading');
      heading.setAttribute('level', 2 as unknown as string);
      heading.insert(0, [new Y.XmlText('What goes in')]);
      const paragraph = new Y.XmlElement('paragraph');
      paragraph.insert(0, [new Y.XmlText('Every change since the last version, grouped by area.')]);
      doc.getXmlFragment('default').insert(0, [heading, paragraph]);
      await api.call('PUT', `/api/v2/tasks/${pageTask}/doc`, { ydoc: Buffer.from(Y.encodeStateAsUpdate(doc)).toString('base64'), snapshot: {} }, owner.token);
    },
  });

  const { run, until, shoot, signIn, go } = desktop;

  it('draws the board and a task page', { timeout: 120_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);
    await go(`/servers/${serverId}/channels/${channelId}`);
    await until('the task channel', `!!document.querySelector('[data-testid=task-channel][data-can-edit=true] [data-task-id]')`, 30_000);
    await run(`([...document.querySelectorAll('.tk-switch__btn')].find((b) => b.textContent === 'Board').click(), true)`);
    await until('the board', `document.querySelectorAll('[data-testid=task-board] [data-task-id]').length === 6`);
    const columns = await run<string[]>(`[...document.querySelectorAll('[data-testid=task-board] [data-column]')].map((c) => c.dataset.column)`);
    expect(columns).toEqual(['todo', 'in_progress', 'review', 'done', 'cancelled']);
    await shoot('desktop-task-board.png');

    await run(`(document.querySelector('[data-task-id="${pageTask}"]').click(), true)`);
    await until('the task page', `!!document.querySelector('[data-testid=task-page][data-doc-status=ready] .tk-editor__content h2')`);
    await until('the custom value', `document.querySelector('.tk-props')?.textContent.includes('Everyone')`);
    await shoot('desktop-task-page.png');
  });
});
