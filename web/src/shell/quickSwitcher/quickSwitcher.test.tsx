import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string) => Promise<unknown>>() }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));

import { friendState } from '../../core/friends/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { type Server as ServerRecord } from '../../core/records/index.ts';
import QuickSwitcher from './QuickSwitcher.tsx';
import { openQuickSwitcher, quickSwitcherState } from './quickSwitcherState.ts';
import { localResults, mergeResults, resultPath, type SwitcherResult } from './switcherResults.ts';

activateBaseLocale();

const servers = ['Alpha', 'Beta', 'Gamma', 'Delta', 'Epsilon', 'Zeta'].map((name, i) => ({ id: `s${i}`, name }));
const sources = {
  servers,
  serverChannels: { s0: [{ id: 'c1', name: 'general' }, { id: 'c2', name: 'alpha-news' }], s9: [{ id: 'c9', name: 'alps' }], s1: 'broken' },
  friends: [
    { id: 'f1', otherUserId: 'u1', details: { name: 'Alfred', username: 'alf' } },
    { id: 'f2', details: { username: 'alpine' } },
  ],
};

describe('switcher results', () => {
  it('lists the first five servers for an empty query, and nothing else', () => {
    expect(localResults('  ', sources).map((entry) => entry.name)).toEqual(['Alpha', 'Beta', 'Gamma', 'Delta', 'Epsilon']);
  });

  it('finds servers, then loaded channels, then friends, by substring', () => {
    expect(localResults(' AL', sources)).toEqual([
      { id: 's0', type: 'server', name: 'Alpha' },
      { id: 'c1', type: 'channel', name: 'general', serverId: 's0', serverName: 'Alpha' },
      { id: 'c2', type: 'channel', name: 'alpha-news', serverId: 's0', serverName: 'Alpha' },
      { id: 'c9', type: 'channel', name: 'alps', serverId: 's9' },
      { id: 'u1', type: 'user', name: 'Alfred', subtitle: '@alf', avatarUrl: null, userId: 'u1' },
      { id: 'f2', type: 'user', name: 'alpine', subtitle: '@alpine', avatarUrl: null },
    ]);
  });

  it('merges without duplicates, keeps the local entry and drops unknown types', () => {
    const local: SwitcherResult[] = [{ id: 'c2', type: 'channel', name: 'alpha-news', serverId: 's0', serverName: 'Alpha' }];
    const remote: SwitcherResult[] = [
      { id: 'c2', type: 'channel', name: 'renamed', serverId: 's0' },
      { id: 'u7', type: 'user', name: 'Alma' },
      { id: 's3', type: 'server', name: 'Alps' },
      { id: 'x1', type: 'message', name: 'alpha' },
    ];
    const groups = mergeResults(local, remote);
    expect(groups.flat.map((entry) => [entry.id, entry.name])).toEqual([
      ['s3', 'Alps'],
      ['c2', 'alpha-news'],
      ['u7', 'Alma'],
    ]);
  });

  it.each([
    [{ id: 's1', type: 'server', name: '' }, '/servers/s1'],
    [{ id: 'c1', type: 'channel', name: '', serverId: 's1' }, '/servers/s1/channels/c1'],
    [{ id: 'c1', type: 'channel', name: '' }, null],
    [{ id: 'f2', type: 'user', name: '' }, '/dm/f2'],
    [{ id: 'u1', type: 'user', name: '', userId: 'u9' }, '/dm/u9'],
  ])('%o leads to %s', (entry, path) => {
    expect(resultPath(entry)).toBe(path);
  });
});

describe('quick switcher dialog', () => {
  let path = '';
  function Where() {
    path = useLocation().pathname;
    return null;
  }

  beforeEach(() => {
    vi.useFakeTimers();
    api.apiFetch.mockReset();
    serverStoreState.servers = servers.slice(0, 2) as unknown as ServerRecord[];
    friendState.friends = [];
    render(
      <I18nProvider i18n={i18n}>
        <MemoryRouter initialEntries={['/dashboard']}>
          <QuickSwitcher />
          <Where />
        </MemoryRouter>
      </I18nProvider>,
    );
    return act(async () => openQuickSwitcher());
  });
  afterEach(() => {
    cleanup();
    quickSwitcherState.isOpen = false;
    serverStoreState.servers = [];
    vi.useRealTimers();
  });

  const type = (text: string) => fireEvent.change(screen.getByRole('combobox'), { target: { value: text } });
  const rows = () => screen.queryAllByRole('option').map((row) => row.querySelector('.qs-row__name')!.textContent);

  it('asks the back end only from three characters, 300 ms after the last change, and drops stale answers', async () => {
    const answers: Array<(value: unknown) => void> = [];
    api.apiFetch.mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    expect(screen.getByRole('group', { name: 'Recent' })).toBeTruthy();
    type('ab');
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(api.apiFetch).not.toHaveBeenCalled();
    type('abc');
    await act(() => vi.advanceTimersByTimeAsync(299));
    expect(api.apiFetch).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(api.apiFetch.mock.calls.map((call) => call[0])).toEqual([expect.stringMatching(/\/api\/search\/global\?q=abc$/)]);

    type('abcd');
    await act(() => vi.advanceTimersByTimeAsync(300));
    await act(async () => answers[1]({ results: [{ id: 'c5', type: 'channel', channelName: 'abcd-room', serverName: 'Far' }] }));
    await act(async () => answers[0]({ results: [{ id: 'c4', type: 'channel', name: 'abc-old' }] }));
    expect(rows()).toEqual(['abcd-room']);
    expect(screen.getByRole('option').textContent).toContain('Far');
  });

  it('moves the selection within the list and opens the entry with Enter', async () => {
    api.apiFetch.mockResolvedValue({ results: [] });
    const field = screen.getByRole('combobox');
    expect(rows()).toEqual(['Alpha', 'Beta']);
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    expect(field.getAttribute('aria-activedescendant')).toBe('qs-result-0');
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(field.getAttribute('aria-activedescendant')).toBe('qs-result-1');
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(quickSwitcherState.isOpen).toBe(false);
    expect(path).toBe('/servers/s1');
  });

  it('closes with Escape and on the backdrop', async () => {
    type('be');
    await act(async () => fireEvent.keyDown(screen.getByRole('combobox'), { key: 'Escape' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => openQuickSwitcher());
    expect((screen.getByRole('combobox') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByTestId('qs-backdrop'));
    expect(quickSwitcherState.isOpen).toBe(false);
  });
});
