import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter } from 'react-router';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../core/testing/fakes.ts';
import { clearGifSearch, gifSearchState, searchGifs, stickerState, trackStickerUsage } from '../core/emoji/index.ts';
import { ExpressionPicker, StickerPicker, type ExpressionTab } from './ExpressionPicker.tsx';

const GIF = {
  id: '101',
  title: 'Cat waving',
  media_formats: { gif: { url: 'http://127.0.0.1:9/media/101.gif?cid=x' }, tinygif: { url: 'http://127.0.0.1:9/media/101-tiny.gif' } },
};

const WAVE = { id: 'st1', serverId: 's1', name: 'wave', tags: 'hello greeting', url: 'http://127.0.0.1:9/stickers/st1.png', uploaderId: 'u1', createdAt: '' };

// A Lottie animation, which the back end serves under a ".json" address.
const DANCE = { id: 'st2', serverId: 's1', name: 'dance', url: 'http://127.0.0.1:9/stickers/st2.json', uploaderId: 'u1', createdAt: '' };

let requests: RecordedRequest[] = [];
beforeAll(() => activateBaseLocale());
beforeEach(async () => {
  await signInAs('u1');
  requests = installFetch((request) => {
    if (request.url.includes('/api/tenor/search')) return json({ results: [GIF], next: '' });
    if (request.url.includes('/api/tenor/featured')) return json({ results: [GIF] });
    if (request.url.includes('/api/tenor/trending')) return json({ results: ['cat'] });
    if (request.url.includes('/api/servers/s1/stickers')) return json([WAVE, DANCE]);
    if (request.url.includes('/api/stickers/giphy/')) return json({ results: [] });
    return json({});
  });
  clearGifSearch();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
  Object.assign(stickerState, { serverStickers: {}, loading: {}, frecency: {} });
});

function draw(tab: ExpressionTab) {
  const handlers = { onClose: vi.fn(), onGifSelect: vi.fn(), onEmojiSelect: vi.fn(), onStickerSelect: vi.fn() };
  render(
    <MemoryRouter>
      <I18nProvider i18n={i18n}>
        <button type="button" data-expression-toggle>
          toggle
        </button>
        <button type="button">elsewhere</button>
        <ExpressionPicker isOpen activeTab={tab} onTab={() => {}} {...handlers} />
      </I18nProvider>
    </MemoryRouter>,
  );
  return handlers;
}

describe('expression popover', () => {
  it('closes on a press outside or Escape, but not on an expression button', () => {
    const { onClose } = draw('gif');
    fireEvent.mouseDown(screen.getByRole('button', { name: 'toggle' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('button', { name: 'elsewhere' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('sends a chosen GIF without its query and records the share with the term', async () => {
    const { onGifSelect } = draw('gif');
    const gif = await screen.findByRole('button', { name: 'Cat waving' });
    fireEvent.click(gif);
    expect(onGifSelect).toHaveBeenCalledWith('http://127.0.0.1:9/media/101.gif', '101');
    await waitFor(() => expect(requests.find((request) => request.url.includes('/api/tenor/share'))?.body).toEqual({ id: '101', q: '' }));
  });

  it('answers a term searched again from the cache', async () => {
    await act(() => searchGifs('cat'));
    await act(() => searchGifs('dog'));
    await act(() => searchGifs('cat'));
    expect(requests.filter((request) => request.url.includes('/api/tenor/search')).map((request) => new URL(request.url).searchParams.get('q'))).toEqual([
      'cat',
      'dog',
    ]);
    expect(gifSearchState.results).toHaveLength(1);
  });
  it('shows no frequent stickers without a server, a Lottie sticker as a file, and finds a server sticker by its tags', async () => {
    const drawStickers = (serverId: string | null) =>
      render(
        <I18nProvider i18n={i18n}>
          <StickerPicker serverId={serverId} onSelect={vi.fn()} />
        </I18nProvider>,
      );
    trackStickerUsage('st1');
    drawStickers(null);
    await screen.findByText("This server doesn't have any stickers yet");
    expect(screen.queryByRole('heading', { name: 'Frequently Used' })).toBeNull();
    cleanup();

    drawStickers('s1');
    await screen.findByRole('heading', { name: 'Frequently Used' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Search stickers' }), { target: { value: 'hello' } });
    expect(screen.getAllByRole('button', { name: 'wave' })).toHaveLength(1);
    expect(screen.queryByRole('heading', { name: 'Frequently Used' })).toBeNull();
    // The Lottie sticker shows as a file with its name, never as a broken picture.
    fireEvent.change(screen.getByRole('textbox', { name: 'Search stickers' }), { target: { value: '' } });
    const lottie = await screen.findByRole('button', { name: 'dance' });
    expect([lottie.querySelector('img'), lottie.textContent]).toEqual([null, 'dance']);
    fireEvent.change(screen.getByRole('textbox', { name: 'Search stickers' }), { target: { value: 'goodbye' } });
    await screen.findByText('No server stickers matching "goodbye"');
  });
});
