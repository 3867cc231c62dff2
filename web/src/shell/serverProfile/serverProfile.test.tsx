// The server-profile dialog against a stubbed request layer.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string, options?: { method?: string; body?: unknown }) => Promise<unknown>>() }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));
const toasts = vi.hoisted(() => ({ showErrorToast: vi.fn(), showSuccessToast: vi.fn() }));
vi.mock('../ui/toast.tsx', async (original) => ({ ...(await original<object>()), ...toasts }));
const profiles = vi.hoisted(() => ({ invalidateProfile: vi.fn() }));
vi.mock('../../core/profiles/index.ts', async (original) => ({ ...(await original<object>()), ...profiles }));

import { serverStoreState } from '../../core/servers/index.ts';
import { ServerProfileDialog, ServerProfileModal } from './index.ts';

beforeAll(() => activateBaseLocale());
beforeEach(() => {
  api.apiFetch.mockReset();
  toasts.showErrorToast.mockReset();
  toasts.showSuccessToast.mockReset();
  profiles.invalidateProfile.mockReset();
  serverStoreState.myMemberData = {
    s1: { nickname: 'Captain', serverTag: 'Crew', serverTagColor: '#f00' },
    s2: { nickname: 'Quiet', avatarUrl: '/files/a2.png' },
  };
});
afterEach(cleanup);

const TAGS: Record<string, unknown[]> = {
  s1: [
    { tagId: 't1', serverId: 's1', name: 'Crew', color: '#f00', position: 0 },
    { tagId: 't2', serverId: 's1', name: 'Crew', color: '#0f0', position: 1 },
    { tagId: 't3', serverId: 's1', name: 'Guest', position: 2 },
  ],
  s2: [],
};

function answer(url: string) {
  const tags = /\/api\/servers\/(s\d)\/tags$/.exec(url);
  return Promise.resolve(tags ? { tags: TAGS[tags[1]!] } : { success: true });
}

const requests = () => api.apiFetch.mock.calls.filter(([url]) => !url.endsWith('/tags')).map(([url, options]) => [url.replace(/^.*?(?=\/(api|files)\/)/, ''), options?.method, options?.body]);

async function open(serverId = 's1') {
  api.apiFetch.mockImplementation(answer);
  const view = render(
    <I18nProvider i18n={i18n}>
      <ServerProfileDialog isOpen onClose={() => {}} serverId={serverId} serverName="Guild" userId="u1" userName="Ada" userAvatar={null} />
    </I18nProvider>,
  );
  await act(async () => {});
  return view;
}

describe('ServerProfileDialog', () => {
  it('is the same component under both names', () => {
    expect(ServerProfileModal).toBe(ServerProfileDialog);
  });

  it('refuses an image over 5 MB before any request', async () => {
    await open();
    const big = new File([new Uint8Array(6 * 1024 * 1024)], 'big.png', { type: 'image/png' });
    await act(async () => fireEvent.change(screen.getByTestId('server-avatar-input'), { target: { files: [big] } }));
    expect(toasts.showErrorToast).toHaveBeenCalledWith('Avatar must be under 5MB');
    expect(requests()).toEqual([]);
  });

  it('saves a nickname of spaces as empty, says it was cleared, and drops the cached profile', async () => {
    await open();
    fireEvent.change(screen.getByLabelText('Nickname'), { target: { value: '   ' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(requests()).toEqual([['/api/servers/s1/members/u1/nickname', 'PATCH', { nickname: '' }]]);
    expect(toasts.showSuccessToast).toHaveBeenCalledWith('Nickname cleared');
    expect(profiles.invalidateProfile).toHaveBeenCalledWith('u1', 's1');
  });

  it('matches tags by name: same-named tags are both current, and choosing the current one removes it', async () => {
    await open();
    const pressed = () => screen.getAllByRole('button', { pressed: true }).map((button) => button.textContent);
    expect(pressed()).toEqual(['Crew', 'Crew']);
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Crew' })[1]!));
    expect(requests()).toEqual([['/api/servers/s1/members/u1/tag', 'DELETE', undefined]]);
    expect(toasts.showSuccessToast).toHaveBeenCalledWith('Tag removed');
    expect(screen.queryAllByRole('button', { pressed: true })).toEqual([]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Guest' })));
    expect(requests()[1]).toEqual(['/api/servers/s1/members/u1/tag', 'PUT', { tagId: 't3' }]);
    expect(pressed()).toEqual(['Guest']);
  });

  it("shows each server's own nickname, avatar and tag, and no tag section where none are defined", async () => {
    const view = await open('s1');
    expect(screen.getByTestId('server-profile-preview-name').textContent).toBe('Captain');
    expect(screen.getByText('Server tag')).toBeTruthy();
    view.rerender(
      <I18nProvider i18n={i18n}>
        <ServerProfileDialog isOpen onClose={() => {}} serverId="s2" serverName="Other" userId="u1" userName="Ada" userAvatar={null} />
      </I18nProvider>,
    );
    await act(async () => {});
    expect(screen.getByTestId('server-profile-preview-name').textContent).toBe('Quiet');
    expect((screen.getByLabelText('Nickname') as HTMLInputElement).value).toBe('Quiet');
    expect(screen.getByRole('button', { name: 'Remove' })).toBeTruthy();
    expect(screen.queryByText('Server tag')).toBeNull();
  });
});
