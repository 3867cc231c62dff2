// The channel editor, the report dialog and the forward dialog against a
// stubbed request layer: what each sends, what it refuses before sending,
// and where a forward lands.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import type { ReactNode } from 'react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';

const api = vi.hoisted(() => ({ apiFetch: vi.fn<(url: string, options?: { method?: string; body?: unknown }) => Promise<unknown>>() }));
vi.mock('../../core/api/index.ts', async (original) => ({ ...(await original<object>()), apiFetch: api.apiFetch }));
const toasts = vi.hoisted(() => ({ showErrorToast: vi.fn(), showSuccessToast: vi.fn() }));
vi.mock('../../shell/ui/toast.tsx', async (original) => ({ ...(await original<object>()), ...toasts }));
const servers = vi.hoisted(() => ({ updateChannel: vi.fn(), fetchChannels: vi.fn(async () => []) }));
vi.mock('../../core/servers/index.ts', async (original) => ({ ...(await original<typeof import('../../core/servers/index.ts')>()), ...servers }));

import type { Channel, Server } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { EditChannelModal } from '../../servers/manage/EditChannelModal.tsx';
import { ForwardMessageModal } from './ForwardMessageModal.tsx';
import { ReportModal } from './ReportModal.tsx';

beforeAll(() => activateBaseLocale());
beforeEach(() => {
  api.apiFetch.mockReset();
  servers.updateChannel.mockReset();
  toasts.showErrorToast.mockReset();
  toasts.showSuccessToast.mockReset();
  serverStoreState.servers = [];
  serverStoreState.channels = [];
  serverStoreState.serverChannels = {};
});
afterEach(cleanup);

function Where() {
  const location = useLocation();
  return <output data-testid="path">{location.pathname + location.search}</output>;
}

function show(node: ReactNode) {
  render(
    <I18nProvider i18n={i18n}>
      <MemoryRouter initialEntries={['/servers/s1/channels/c1']}>
        <Routes>
          <Route path="*" element={<>{node}<Where /></>} />
        </Routes>
      </MemoryRouter>
    </I18nProvider>,
  );
}

const channel = (fields: Partial<Channel> & Record<string, unknown>): Channel => ({ id: 'c1', serverId: 's1', name: 'general', type: 'text', ...fields }) as Channel;

describe('EditChannelModal', () => {
  const open = (record: Channel) => {
    serverStoreState.serverChannels = { s1: [record] };
    const onClose = vi.fn();
    show(<EditChannelModal isOpen onClose={onClose} channelId={record.id} />);
    return onClose;
  };

  it('fills the form from the record, the slow mode also from its wire alias, and renders nothing for an unknown channel', () => {
    open(channel({ slowModeSeconds: undefined, slow_mode_seconds: 300, termsRequired: true, termsText: 'Be kind' }));
    expect((screen.getByLabelText('Slowmode') as HTMLSelectElement).value).toBe('300');
    expect((screen.getByLabelText('Terms Text') as HTMLTextAreaElement).value).toBe('Be kind');
    expect(screen.getByText('#general')).toBeTruthy();
    cleanup();
    show(<EditChannelModal isOpen onClose={() => {}} channelId="nope" />);
    expect(screen.queryByText('Edit Channel')).toBeNull();
  });

  it('sends the terms text only while terms are required, and the slow mode as a number', async () => {
    servers.updateChannel.mockResolvedValue({ success: true });
    const onClose = open(channel({ termsRequired: true, termsText: 'typed terms' }));
    fireEvent.change(screen.getByLabelText('Channel Name'), { target: { value: '  renamed  ' } });
    fireEvent.change(screen.getByLabelText('Slowmode'), { target: { value: '5' } });
    fireEvent.click(screen.getByRole('switch', { name: 'Require terms acceptance' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(servers.updateChannel).toHaveBeenCalledWith('c1', { name: 'renamed', slowModeSeconds: 5, isNsfw: false, termsText: '', termsRequired: false });
  });

  it('refuses an empty name and over-long terms before sending, and shows a refusal in the banner', async () => {
    const onClose = open(channel({ termsRequired: true }));
    fireEvent.change(screen.getByLabelText('Terms Text'), { target: { value: 'x'.repeat(4001) } });
    expect((screen.getByRole('button', { name: 'Save changes' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('4001/4000')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Terms Text'), { target: { value: 'x'.repeat(4000) } });
    fireEvent.change(screen.getByLabelText('Channel Name'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Channel name is required');
    expect(servers.updateChannel).not.toHaveBeenCalled();

    servers.updateChannel.mockResolvedValueOnce({ success: false, error: 'Nope.' }).mockRejectedValueOnce(new Error(''));
    fireEvent.change(screen.getByLabelText('Channel Name'), { target: { value: 'ok' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    expect((await screen.findByText('Nope.')).closest('[role="alert"]')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    expect(await screen.findByText('An unexpected error occurred')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('ReportModal', () => {
  const open = (type: 'message' | 'user', targetData: Record<string, unknown>) => {
    const onClose = vi.fn();
    show(<ReportModal isOpen onClose={onClose} type={type} serverId="s1" targetData={targetData} />);
    return onClose;
  };

  it('asks for a reason and a short enough description before sending anything', async () => {
    open('message', { id: 'm1', channelId: 'c1' });
    fireEvent.click(screen.getByRole('button', { name: 'Submit report' }));
    expect(await screen.findByText('Please select a reason')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Spam'));
    fireEvent.change(screen.getByLabelText('What happened'), { target: { value: 'x'.repeat(1001) } });
    fireEvent.click(screen.getByRole('button', { name: 'Submit report' }));
    expect(await screen.findByText('Description must be 1000 characters or less')).toBeTruthy();
    expect(screen.queryByText('Optional, but it helps.')).toBeNull();
    expect(api.apiFetch).not.toHaveBeenCalled();
  });

  it.each([
    ['message', { id: 'm1', messageId: 'm1', channelId: 'c1' }, '/api/servers/s1/reports/message', { reason: 'harassment', description: 'it was rude', message_id: 'm1', channel_id: 'c1' }],
    ['user', { id: 'u9', name: 'Mallory', username: 'mal' }, '/api/servers/s1/reports/user', { reason: 'harassment', description: 'it was rude', target_user_id: 'u9' }],
  ] as const)('sends a %s report with the trimmed description, thanks and closes', async (type, target, path, body) => {
    api.apiFetch.mockResolvedValue({ success: true });
    const onClose = open(type, target);
    expect(screen.getByText(type === 'user' ? 'Report user' : 'Report message')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Harassment'));
    fireEvent.change(screen.getByLabelText('What happened'), { target: { value: '  it was rude ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Submit report' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(api.apiFetch.mock.calls[0]![0]).toMatch(new RegExp(`${path}$`));
    expect(api.apiFetch.mock.calls[0]![1]).toMatchObject({ method: 'POST', body });
    expect(toasts.showSuccessToast).toHaveBeenCalledWith('Report submitted. Thank you for helping keep the community safe.');
  });

  it('keeps the dialog open with the failure in the banner', async () => {
    api.apiFetch.mockRejectedValue(new Error(''));
    const onClose = open('user', { userId: 'u9' });
    fireEvent.click(screen.getByLabelText('Something else'));
    fireEvent.click(screen.getByRole('button', { name: 'Submit report' }));
    expect(await screen.findByText('Failed to submit report. Please try again.')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('ForwardMessageModal', () => {
  const server = (id: string, name: string) => ({ id, name }) as Server;
  beforeEach(() => {
    serverStoreState.servers = [server('s1', 'Home Base'), server('s2', 'Far Away')];
    serverStoreState.serverChannels = {
      s1: [channel({ id: 'c1', name: 'general' }), channel({ id: 'c2', name: 'random' }), channel({ id: 'v1', name: 'Lounge', type: 'voice' })],
      s2: [channel({ id: 'c9', serverId: 's2', name: 'news' })],
    };
  });
  const open = () => {
    const onClose = vi.fn();
    show(<ForwardMessageModal isOpen onClose={onClose} message={{ id: 'm1', channelId: 'c1', content: 'look at this' }} />);
    return onClose;
  };

  it('lists servers with their text-channel counts, filters by name, and marks the source channel as current', () => {
    open();
    expect(screen.getByText('look at this')).toBeTruthy();
    expect(screen.getByText('2 channels')).toBeTruthy();
    expect(screen.getByText('1 channel')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Search servers'), { target: { value: 'FAR' } });
    expect(screen.queryByText('Home Base')).toBeNull();
    fireEvent.change(screen.getByLabelText('Search servers'), { target: { value: 'zzz' } });
    expect(screen.getByText('No servers match that.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Search servers'), { target: { value: '' } });
    fireEvent.click(screen.getByText('Home Base'));
    const current = screen.getByText('general').closest('button')!;
    expect(current.disabled).toBe(true);
    expect(current.textContent).toContain('CURRENT');
    expect(screen.queryByText('Lounge')).toBeNull();
  });

  it("forwards to another server's channel and opens it at the new message; a failure keeps the dialog", async () => {
    api.apiFetch.mockRejectedValueOnce(new Error('')).mockResolvedValueOnce({ success: true, id: 'new 1' });
    const onClose = open();
    fireEvent.click(screen.getByText('Far Away'));
    await act(async () => fireEvent.click(screen.getByText('news')));
    expect(toasts.showErrorToast).toHaveBeenCalledWith("Couldn't forward that message");
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByText('news')));
    expect(api.apiFetch.mock.calls[1]![0]).toMatch(/\/api\/channels\/c1\/messages\/m1\/forward$/);
    expect(api.apiFetch.mock.calls[1]![1]).toMatchObject({ method: 'POST', body: { targetChannelId: 'c9', serverId: 's2' } });
    expect(toasts.showSuccessToast).toHaveBeenCalledWith('Message forwarded');
    expect(onClose).toHaveBeenCalled();
    expect(screen.getByTestId('path').textContent).toBe('/servers/s2/channels/c9?msg=new%201');
  });
});
