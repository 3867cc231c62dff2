import { cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serverScreeningState, reset as resetScreening } from '../core/screening/screeningStore.ts';
import { resetServerStore, serverStoreState } from '../core/serverStore/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../core/testing/fakes.ts';
import { renderPage } from '../core/testing/renderPage.tsx';
import { setSignedOut } from '../core/auth/authState.ts';
import InvitePage from './InvitePage.tsx';

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  toast.remove();
  setSignedOut();
  resetServerStore();
  resetScreening();
  vi.unstubAllGlobals();
});

const location = () => screen.getByTestId('location');

function lookup(fields: Record<string, unknown> = {}) {
  return json({
    success: true,
    server: { server_id: 's1', name: 'Night Owls', description: 'Up late.', icon: null, type: 'public', member_count: 4, online_count: 2, ...fields },
  });
}

function serve(join: (request: RecordedRequest) => Response, fields: Record<string, unknown> = {}) {
  return installFetch((request) => (request.url.includes('/get_server_by_invite') ? lookup(fields) : join(request)));
}

const openInvite = () => renderPage('/invite/AbC', [{ path: '/invite/:inviteCode', element: <InvitePage /> }]);

describe('invite page', () => {
  it('sends a signed-out visitor to sign in and back', async () => {
    const requests = serve(() => json({}));
    openInvite();
    await userEvent.setup().click(await screen.findByRole('button', { name: 'Accept Invite & Sign In' }));
    expect(location().textContent).toBe('/login');
    expect(JSON.parse(location().dataset.state!)).toEqual({ returnUrl: '/invite/AbC' });
    expect(requests.filter((request) => request.url.includes('/join_server_by_invite'))).toHaveLength(0);
    expect(requests[0].headers.has('Authorization')).toBe(false);
  });

  it('takes a member to the server without a join', async () => {
    await signInAs('u1');
    const requests = serve(() => json({}), { is_member: true });
    openInvite();
    expect(await screen.findByText("You're already a member of this server")).toBeTruthy();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Go to Server' }));
    expect(location().textContent).toBe('/servers/s1');
    expect(requests.filter((request) => request.url.includes('/join_server_by_invite'))).toHaveLength(0);
  });

  it('joins, lists the server and notes screening', async () => {
    await signInAs('u1');
    const requests = serve(() => json({ success: true, server_id: 's1', screening_required: true, screening_rules: 'Be kind.' }));
    openInvite();
    expect(await screen.findByText('2 Online')).toBeTruthy();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Accept Invite' }));
    await waitFor(() => expect(location().textContent).toBe('/servers/s1'));
    expect(requests.at(-1)).toMatchObject({ method: 'POST', body: { invite_code: 'AbC' } });
    expect(serverStoreState.servers).toEqual([
      expect.objectContaining({ id: 's1', name: 'Night Owls', memberCount: 5, screeningEnabled: true, screeningRules: 'Be kind.', screeningTerms: '' }),
    ]);
    expect(serverScreeningState.screeningStatus).toEqual({ s1: 'pending_acceptance' });
  });

  it.each([
    [json({ error: 'SERVER_LOCKDOWN', type: 'server_lockdown', reason: 'raid', message: 'x' }, 403), 'This server is in raid lockdown (raid). Try again later.'],
    [json({ error: 'SERVER_LOCKDOWN', type: 'server_lockdown', reason: '   ' }, 403), 'This server is in raid lockdown. Try again later.'],
    [json({ message: '' }, 500), 'An unexpected error occurred'],
    [json({ success: false, message: 'Not today.' }), 'Not today.'],
  ])('shows a refused join inline and as a toast: %#', async (answer, text) => {
    await signInAs('u1');
    serve(() => answer.clone());
    const errors = vi.spyOn(toast, 'error');
    openInvite();
    await userEvent.setup().click(await screen.findByRole('button', { name: 'Accept Invite' }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(errors).toHaveBeenCalledWith(text);
    expect(location().textContent).toBe('/invite/AbC');
  });

  it.each([
    [{ is_expired: true }, 'Invite Expired', 'This invite link has expired.'],
    [{ is_banned: true }, 'Access Denied', 'You are banned from this server.'],
  ])('explains %j', async (fields, title, text) => {
    await signInAs('u1');
    serve(() => json({}), fields);
    openInvite();
    expect(await screen.findByText(title)).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    // Nothing to press but the open-in-app banner's own close button.
    expect(screen.queryAllByRole('button').filter((button) => !button.closest('[data-testid=open-in-app]'))).toEqual([]);
  });

  it('says when the code leads nowhere', async () => {
    installFetch(() => json({ error: 'INVITE_CODE_NOT_FOUND', type: 'invite_code_not_found', message: 'This invite is invalid or has been deleted.' }, 404));
    openInvite();
    expect(await screen.findByRole('heading', { name: 'Invalid Invite' })).toBeTruthy();
    expect(screen.getByText('This invite is invalid or has been deleted.')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Create an Account' }).getAttribute('href')).toBe('/register');
  });
});
