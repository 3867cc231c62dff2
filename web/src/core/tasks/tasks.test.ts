import { renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { activateBaseLocale } from '../../settings/i18n.ts';
import type { Task } from '../records/index.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import { createTask, deleteTask, fetchTasks, updateTask } from './actions.ts';
import { handleTaskCreate, handleTaskDelete, handleTaskUpdate } from './processor.ts';
import { resetTaskState, setTasks, setTaskSearch, taskState } from './state.ts';
import { base64ToBytes, bytesToBase64 } from './properties.ts';
import { useTaskDoc } from './useTaskDoc.ts';

const task = (id: string, fields: Partial<Task> = {}): Task => ({
  id,
  title: id,
  description: '',
  status: 'todo',
  priority: 'medium',
  dueDate: null,
  attachments: [],
  authorName: 'User',
  ...fields,
});

const ids = () => taskState.tasks.map((t) => t.id);

beforeEach(async () => {
  activateBaseLocale();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  resetTaskState();
  localStorage.clear();
  await signInAs('me');
});

describe('task store', () => {
  it.each(['echo first', 'answer first'])('lists a created task once whether its echo comes before or after the answer (%s)', async (order) => {
    let release: (() => void) | null = null;
    let sent: Record<string, unknown> = {};
    installFetch(async (request) => {
      sent = request.body as Record<string, unknown>;
      if (order === 'echo first') await new Promise<void>((resolve) => (release = resolve));
      return json({ success: true, task: { id: 't1', title: 'Plan', createdBy: 'me', createdByName: 'Me' } });
    });
    const pending = createTask({ title: 'Plan', serverId: 's1', channelId: 'c1' });
    expect(ids()).toEqual([sent.nonce ?? ids()[0]]);
    const nonce = ids()[0]!;
    const echo = { id: 't1', title: 'Plan', createdBy: 'me', createdByName: 'Me', channelId: 'c1', nonce };
    if (order === 'echo first') {
      await vi.waitFor(() => expect(sent.nonce).toBe(nonce));
      handleTaskCreate(echo);
      expect(ids()).toEqual(['t1']);
      release!();
      await pending;
    } else {
      await pending;
      expect(ids()).toEqual(['t1']);
      handleTaskCreate(echo);
    }
    expect(ids()).toEqual(['t1']);
    expect(taskState.tasks[0]).toMatchObject({ creatorId: 'me', title: 'Plan' });
  });

  it('puts a task back as it was after a failed update, and at its index after a failed delete', async () => {
    setTasks([task('a'), task('b', { title: 'Before' }), task('c')]);
    installFetch(() => json({ error: 'BOOM', message: 'no' }, 500));
    const update = updateTask('b', { title: 'After' });
    expect(taskState.tasks[1]!.title).toBe('After');
    expect(await update).toEqual({ success: false, error: 'Failed to update task' });
    expect(taskState.tasks[1]!.title).toBe('Before');

    const removal = deleteTask('b');
    expect(ids()).toEqual(['a', 'c']);
    expect(await removal).toEqual({ success: false, error: 'Failed to delete task' });
    expect(ids()).toEqual(['a', 'b', 'c']);
  });

  it('counts pages from the total: 41 tasks at 20 a page give 3 pages, the third without more', async () => {
    const urls: string[] = [];
    installFetch((request) => {
      urls.push(request.url);
      return json({ tasks: [task(`p${urls.length}`)], total: 41 });
    });
    expect(await fetchTasks('s1', 'c1', 1)).toMatchObject({ success: true, hasMore: true });
    expect(taskState.pagination).toMatchObject({ totalPages: 3, totalTasks: 41, hasMore: true });
    expect(await fetchTasks('s1', 'c1', 3, false)).toMatchObject({ success: true, hasMore: false });
    expect(urls[0]).toMatch(/\/api\/tasks\/s1\?page=1&limit=20&channelId=c1$/);
    expect(ids()).toEqual(['p1', 'p2']);
  });

  it('searches titles and descriptions ignoring case', () => {
    setTasks([task('a', { title: 'Write docs' }), task('b', { title: 'Other', description: 'about the DOCS' }), task('c', { title: 'Else' })]);
    setTaskSearch('docs');
    expect(taskState.filteredTasks.map((t) => t.id)).toEqual(['a', 'b']);
    setTaskSearch('');
    expect(taskState.filteredTasks).toHaveLength(3);
  });

  it('applies other clients\' events once and skips the echoes of its own changes', async () => {
    setTasks([task('a')]);
    handleTaskCreate({ id: 'a', title: 'dup' });
    handleTaskCreate({ title: 'no id' });
    handleTaskCreate({ id: 'b', title: 'New', createdByName: 'Ada' });
    expect(ids()).toEqual(['a', 'b']);
    expect(taskState.tasks[1]!.authorName).toBe('Ada');
    handleTaskUpdate({ id: 'a', status: 'done' });
    expect(taskState.tasks[0]!.status).toBe('done');
    handleTaskDelete({ id: 'zzz' });
    handleTaskDelete({ id: 'a' });
    expect(ids()).toEqual(['b']);

    installFetch(() => json({ success: true, task: { id: 'b', title: 'Mine' } }));
    let nonce = '';
    installFetch((request) => {
      nonce = (request.body as { nonce: string }).nonce;
      return json({ success: true, task: { id: 'b', title: 'Mine' } });
    });
    await updateTask('b', { title: 'Mine' });
    handleTaskUpdate({ id: 'b', title: 'Stale', nonce });
    expect(taskState.tasks[0]!.title).toBe('Mine');
  });
});

describe('document bytes', () => {
  it('round-trip through Base64 in slices', () => {
    const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
  });
});

describe('task document', () => {
  it('loads the document library with the first page shown, then the saved document, then joins', async () => {
    const saved = new Y.Doc();
    saved.getText('body').insert(0, 'Kick-off notes');
    installFetch(async (request) =>
      request.url.includes('/doc') ? json({ exists: true, ydoc: bytesToBase64(Y.encodeStateAsUpdate(saved)), version: 3 }) : json({}),
    );
    const emitted: string[] = [];
    const socket = { on: () => () => {}, emit: (event: string) => emitted.push(event) > 0 };
    const { result, unmount } = renderHook(() => useTaskDoc('t1', true, 's1', 'c1', socket));
    expect(result.current.status).toBe('loading');
    await waitFor(() => expect(result.current.status).toBe('ready'));
    expect(result.current.ydoc?.getText('body').toString()).toBe('Kick-off notes');
    expect(result.current.version).toBe(3);
    expect(emitted).toEqual(['TASK_DOC_JOIN']);
    unmount();
    expect(emitted).toEqual(['TASK_DOC_JOIN', 'TASK_DOC_LEAVE']);
  });
});
