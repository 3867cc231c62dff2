import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { ApiError } from '../api/apiFetch.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import { formatJoinError } from './joinErrors.ts';
import { approveUser, bulkCheck, fetchPending, needsScreening, reset, serverScreeningState, setStatus } from './screeningStore.ts';

beforeAll(() => activateBaseLocale());

const refusal = (body: unknown, status = 403) => new ApiError('HTTP 403', status, body);

describe('formatJoinError', () => {
  it.each([
    [{ type: 'server_lockdown', reason: '  raid  ' }, 'This server is in raid lockdown (raid). Try again later.'],
    [{ type: 'server_lockdown', reason: '   ' }, 'This server is in raid lockdown. Try again later.'],
    [{ type: 'server_lockdown' }, 'This server is in raid lockdown. Try again later.'],
    [{ type: 'verification_email_required', message: 'x' }, 'This server requires a verified email. Verify your email and try again.'],
    [{ type: 'verification_account_age', message: 'Wait 5 minutes.' }, 'Wait 5 minutes.'],
    [{ type: 'verification_account_age' }, 'This server requires older accounts than yours.'],
    [{ type: 'verification_check_failed' }, 'Could not verify your account state. Try again in a moment.'],
    [{ type: 'user_banned' }, 'You are banned from this server.'],
    [{ type: 'invite_code_not_found' }, 'This invite is invalid or has been deleted.'],
    [{ type: 'invite_code_expired' }, 'This invite has expired. Ask for a new one.'],
    [{ type: 'server_not_public' }, 'This server is private — you need an invite link to join.'],
    [{ type: 'server_join_limit', message: 'Try in 3 hours.' }, 'Try in 3 hours.'],
    [{ type: 'server_join_limit' }, "You've joined too many servers today. Try again tomorrow."],
    [{ type: 'server_not_found' }, 'Server not found.'],
    [{ type: 'something_new', message: ' Nope. ' }, 'Nope.'],
    [{ message: '' }, 'Fallback'],
    ['plain text', 'Fallback'],
  ])('%j reads %j', (body, expected) => {
    expect(formatJoinError(refusal(body), 'Fallback')).toBe(expected);
  });

  it('reads other errors by their message, else the fallback', () => {
    expect(formatJoinError(new Error('Network down'))).toBe('Network down');
    expect(formatJoinError(new Error(''))).toBe('Failed to join server');
    expect(formatJoinError('odd')).toBe('Failed to join server');
  });
});

describe('screening store', () => {
  afterEach(() => {
    reset();
    vi.unstubAllGlobals();
  });

  it('needs screening only for the two waiting statuses', () => {
    expect(needsScreening('s1')).toBe(false);
    setStatus('s1', 'pending_acceptance');
    setStatus('s2', 'pending_approval');
    setStatus('s3', 'accepted');
    expect([needsScreening('s1'), needsScreening('s2'), needsScreening('s3')]).toEqual([true, true, false]);
  });

  it('merges a bulk answer and survives a failing one', async () => {
    await signInAs('u1');
    installFetch(() => json({ success: true, statuses: { s1: 'accepted', s2: 'pending_approval' } }));
    await bulkCheck(['s1', 's2']);
    installFetch(() => json({ error: 'BOOM' }, 500));
    await bulkCheck(['s1']);
    expect(serverScreeningState.screeningStatus).toEqual({ s1: 'accepted', s2: 'pending_approval' });
    expect(serverScreeningState.loading).toBe(false);
  });

  it('describes waiting members, keeps one whose lookup fails, and drops an approved one', async () => {
    await signInAs('mod');
    const requests = installFetch(({ url }) => {
      if (url.includes('/screening/pending')) {
        return json({ success: true, pending: [{ userId: 'u2', acceptedAt: 't1' }, { userId: 'u3', acceptedAt: 't2' }] });
      }
      if (url.includes('userId=u2')) return json({ success: true, user: { id: 'u2', username: 'bea', avatarUrl: '/a.png' } });
      if (url.includes('/screening/approve')) return json({ success: true, status: 'accepted' });
      return json({ error: 'USER_NOT_FOUND' }, 404);
    });
    await fetchPending('s1');
    expect(serverScreeningState.pendingMembers.s1).toEqual([
      { userId: 'u2', acceptedAt: 't1', name: 'bea', avatarUrl: '/a.png', username: 'bea' },
      { userId: 'u3', acceptedAt: 't2' },
    ]);
    expect(serverScreeningState.pendingLoading.s1).toBe(false);

    await approveUser('s1', 'u2');
    expect(requests.at(-1)).toMatchObject({ method: 'POST', body: { userId: 'u2' } });
    expect(serverScreeningState.pendingMembers.s1.map((entry) => entry.userId)).toEqual(['u3']);
  });
});
