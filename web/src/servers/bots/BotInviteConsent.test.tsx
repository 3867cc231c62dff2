import { cleanup, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PERMISSIONS } from '../../core/permissions/index.ts';
import { renderPage } from '../../core/testing/renderPage.tsx';
import { GameForm } from '../../settings/developer/GameSettingsDialog.tsx';
import { BotInviteConsent } from './BotInviteConsent.tsx';

afterEach(cleanup);

describe('bot consent dialog', () => {
  it('a bot asking nothing offers the nine defaults unticked; ticking Kick Members warns of one elevated permission and grants it', async () => {
    const onAuthorize = vi.fn();
    renderPage('/', [{ path: '/', element: <BotInviteConsent bot={{ id: 'b1', name: 'Helper' }} busy={false} onAuthorize={onAuthorize} onCancel={() => {}} /> }]);
    expect(screen.getByText('Choose what it can do')).toBeTruthy();
    const boxes = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes).toHaveLength(9);
    expect(boxes.every((box) => !box.checked)).toBe(true);
    expect(screen.queryByTestId('elevated-warning')).toBeNull();
    await userEvent.click(screen.getByLabelText('Kick Members'));
    expect(screen.getByTestId('elevated-warning').textContent).toBe('You are granting 1 permission that lets this bot manage the server or its members.');
    await userEvent.click(screen.getByRole('button', { name: 'Authorize' }));
    expect(onAuthorize).toHaveBeenCalledWith(PERMISSIONS.KICK_MEMBERS);
  });

  it('an unreviewed bot asking for permissions has them ticked and the risk button', async () => {
    const onAuthorize = vi.fn();
    const asked = PERMISSIONS.SEND_MESSAGES + PERMISSIONS.BAN_MEMBERS + PERMISSIONS.ADMINISTRATOR;
    renderPage('/', [
      { path: '/', element: <BotInviteConsent bot={{ id: 'b1', name: 'Helper', requestedPermissions: asked }} serverName="Workshop" unreviewed busy={false} onAuthorize={onAuthorize} onCancel={() => {}} /> },
    ]);
    expect(screen.getByText('It is asking for')).toBeTruthy();
    expect((screen.getAllByRole('checkbox') as HTMLInputElement[]).map((box) => box.checked)).toEqual([true, true, true]);
    expect(screen.getByTestId('elevated-warning').textContent).toBe('You are granting 2 permissions that let this bot manage the server or its members.');
    await userEvent.click(screen.getByLabelText('Administrator'));
    await userEvent.click(screen.getByRole('button', { name: 'I understand the risk — continue' }));
    expect(onAuthorize).toHaveBeenCalledWith(PERMISSIONS.SEND_MESSAGES + PERMISSIONS.BAN_MEMBERS);
  });
});

describe('game form', () => {
  it('min players 4 and max 2 cannot be saved', async () => {
    const onSave = vi.fn(async () => {});
    const game = { name: 'Tic', category: '', shortDescription: '', embedUrl: 'https://g.test/', iconUrl: '', coverUrl: '', minPlayers: 4, maxPlayers: 2, supportsSpectators: false };
    renderPage('/', [{ path: '/', element: <GameForm initial={game} onSave={onSave} onCancel={() => {}} /> }]);
    expect(screen.getByText("Min players can't be more than max players.")).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    expect(onSave).not.toHaveBeenCalled();
  });
});
