import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../core/testing/fakes.ts';
import { addPersonalEmoji, personalEmoji } from '../core/emoji/index.ts';
import toast from 'react-hot-toast';
import { PersonalEmojiPanel } from './PersonalEmojiPanel.tsx';

beforeAll(() => activateBaseLocale());
beforeEach(async () => {
  await signInAs('u1');
  Object.assign(personalEmoji, { items: [], loaded: false, loading: false, failed: false, supported: null, slots: null });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const EMOJI = { id: 'e1', name: 'wave', url: 'http://127.0.0.1:1/files/expressions/a.png', animated: false };

function backend(slots: number, emojis: unknown[], extra: (request: RecordedRequest) => Response | null = () => null) {
  return installFetch((request) => {
    const answer = extra(request);
    if (answer) return answer;
    if (request.url.includes('/get_profile')) return json({ success: true, user: { id: 'u1', personalEmojiSlots: slots } });
    if (request.url.endsWith('/api/users/@me/emojis')) return json(emojis);
    return json({ error: 'NOT_FOUND', message: 'Not found' }, 404);
  });
}

const draw = () =>
  render(
    <I18nProvider i18n={i18n}>
      <PersonalEmojiPanel />
    </I18nProvider>,
  );

describe('personal emoji tab', () => {
  it.each([
    [3, [EMOJI], '1 of 3 slots used', true],
    [1, [EMOJI], '1 of 1 slots used', false],
    [0, [EMOJI], 'Your emoji stay yours. Adding another needs a slot this account doesn’t have.', false],
    [0, [], 'This account has no emoji slots.', false],
  ])('with %i slots and %j shows the slot line and the form when there is room', async (slots, emojis, line, form) => {
    backend(slots, emojis);
    draw();
    expect((await screen.findByTestId('personal-emoji-slots')).textContent).toBe(line);
    expect(screen.queryByText('Add emoji') !== null).toBe(form);
    expect(screen.queryByText('Every slot is in use. Delete one to make room.') !== null).toBe(slots > 0 && !form);
    expect(screen.queryAllByTestId('personal-emoji-row')).toHaveLength(emojis.length);
  });

  it('offers a retry after a failed load and says when the back end has no personal emoji', async () => {
    backend(2, [], (request) => (request.url.endsWith('/api/users/@me/emojis') ? json({ error: 'BOOM', message: 'HTTP 500' }, 500) : null));
    draw();
    expect(await screen.findByText('We couldn’t load your emoji just now.')).toBeTruthy();
    cleanup();
    Object.assign(personalEmoji, { loaded: false, failed: false });
    backend(2, [], (request) => (request.url.endsWith('/api/users/@me/emojis') ? json({ error: 'NOT_FOUND', message: 'Not found' }, 404) : null));
    draw();
    expect(await screen.findByText('Personal emoji aren’t available on this server yet.')).toBeTruthy();
  });

  it('refuses a file of another type or over its limit before any request', async () => {
    const requests = backend(3, []);
    const errors = vi.spyOn(toast, 'error');
    draw();
    await screen.findByText('Add emoji');
    const input = screen.getByTestId('personal-emoji-file') as HTMLInputElement;
    const big = new File([new Uint8Array(300 * 1024)], 'big.png', { type: 'image/png' });
    fireEvent.change(input, { target: { files: [big] } });
    await waitFor(() => expect(errors).toHaveBeenCalledWith('A still emoji has to be under 256KB.'));
    fireEvent.change(input, { target: { files: [new File(['x'], 'a.svg', { type: 'image/svg+xml' })] } });
    expect(errors).toHaveBeenLastCalledWith('Emoji have to be a PNG, GIF, JPEG or WebP.');
    expect(requests.filter((r) => r.method === 'POST')).toHaveLength(0);
  });

  it('names a generic failure with the generic text and a real one with its message', async () => {
    personalEmoji.supported = true;
    const file = new File([new Uint8Array(10)], 'a.png', { type: 'image/png' });
    backend(3, [], (request) => (request.method === 'POST' ? json({ error: 'X', message: 'HTTP 500' }, 500) : null));
    expect(await addPersonalEmoji('ok', file)).toEqual({ ok: false, error: '' });
    backend(3, [], (request) => (request.method === 'POST' ? json({ error: 'EMOJI_SLOTS_FULL', message: 'Every personal emoji slot is in use.' }, 403) : null));
    expect(await addPersonalEmoji('ok', file)).toEqual({ ok: false, error: 'Every personal emoji slot is in use.' });
    const requests = backend(3, []);
    expect(await addPersonalEmoji('   ', file)).toEqual({ ok: false, error: '' });
    expect(requests).toHaveLength(0);
  });
});
