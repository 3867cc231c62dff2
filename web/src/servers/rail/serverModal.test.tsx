// The add-a-server dialog against a stubbed data layer: a pasted link joins
// with its code, a join that asks for screening opens the server on the
// screening gate, a refusal stays in the dialog, and creating sends the
// trimmed fields and opens the new server.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { serverScreeningState } from '../../core/screening/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';

const { joinServerByInvite, createServer } = vi.hoisted(() => ({ joinServerByInvite: vi.fn(), createServer: vi.fn() }));
vi.mock('../../core/servers/index.ts', async (original) => ({
  ...(await original<typeof import('../../core/servers/index.ts')>()),
  joinServerByInvite,
  createServer,
}));

const { ServerModal } = await import('./ServerModal.tsx');

beforeAll(() => activateBaseLocale());
beforeEach(() => {
  joinServerByInvite.mockReset();
  createServer.mockReset();
  serverStoreState.servers = [];
  serverScreeningState.screeningStatus = {};
});
afterEach(cleanup);

function Where() {
  return <output data-testid="path">{useLocation().pathname}</output>;
}

function open() {
  const onClose = vi.fn();
  render(
    <I18nProvider i18n={i18n}>
      <MemoryRouter initialEntries={['/dashboard']}>
        <ServerModal onClose={onClose} />
        <Routes>
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </I18nProvider>,
  );
  return onClose;
}

async function join(input: string) {
  fireEvent.click(screen.getByRole('tab', { name: 'Join' }));
  fireEvent.change(screen.getByLabelText('Invite link or code'), { target: { value: input } });
  fireEvent.click(screen.getByRole('button', { name: 'Join server' }));
}

describe('joining', () => {
  it('sends the code of a pasted link and opens the server on the screening gate when it asks for one', async () => {
    joinServerByInvite.mockResolvedValue({ success: true, data: { success: true, server_id: 's9', server_name: 'Nine', screening_required: true } });
    const onClose = open();
    await join('  https://velmor.app/invite/Ab12Cd  ');
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(joinServerByInvite).toHaveBeenCalledWith('Ab12Cd');
    expect(serverStoreState.servers).toMatchObject([{ id: 's9', name: 'Nine', ownerId: '', screeningEnabled: true }]);
    expect(serverScreeningState.screeningStatus.s9).toBe('pending_acceptance');
    await waitFor(() => expect(screen.getByTestId('path').textContent).toBe('/servers/s9'));
  });

  it.each([
    ['the answer message', { success: true, data: { success: false, message: 'That invite has expired.' } }, 'That invite has expired.'],
    ['the error', { success: false, error: 'You are banned from this server.' }, 'You are banned from this server.'],
    ['the fallback', { success: true, data: { success: false } }, "Couldn't join that server"],
  ])('keeps a refusal in the dialog with %s', async (_, answer, shown) => {
    joinServerByInvite.mockResolvedValue(answer);
    const onClose = open();
    await join('code1');
    expect((await screen.findByRole('alert')).textContent).toBe(shown);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByTestId('path').textContent).toBe('/dashboard');
  });
});

describe('creating', () => {
  it('sends the trimmed fields and opens the new server', async () => {
    createServer.mockResolvedValue({ success: true, serverId: 'new1', server: { id: 'new1' } });
    const onClose = open();
    expect((screen.getByRole('button', { name: 'Create server' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Server name'), { target: { value: '  Night Shift  ' } });
    fireEvent.change(screen.getByLabelText('Description'), { target: { value: ' after hours ' } });
    fireEvent.click(screen.getByRole('radio', { name: /Private/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Create server' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(createServer).toHaveBeenCalledWith({ name: 'Night Shift', description: 'after hours', type: 'private', icon: null });
    await waitFor(() => expect(screen.getByTestId('path').textContent).toBe('/servers/new1'));
  });
});
