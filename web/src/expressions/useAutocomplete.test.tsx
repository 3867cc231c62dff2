import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { useRef, useState } from 'react';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../core/testing/fakes.ts';
import { emojiCatalogue } from '../core/emoji/index.ts';
import { serverStoreState } from '../core/serverStore/index.ts';
import type { Channel, Server } from '../core/records/index.ts';
import { SuggestionPopup, useAutocomplete } from './index.ts';

function Box({ serverId }: { serverId: string | null }) {
  const [text, setText] = useState('');
  const box = useRef<HTMLTextAreaElement>(null);
  const suggest = useAutocomplete(serverId, [{ name: 'gif', description: 'Search for a GIF to send' }], setText, box);
  return (
    <>
      <SuggestionPopup state={suggest.state} onSelect={suggest.selectOption} />
      <textarea
        ref={box}
        aria-label="box"
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          suggest.onInputChange(event.target.value, event.target.value.length);
        }}
        onKeyDown={(event) => void suggest.onKeyDown(event)}
      />
    </>
  );
}

let requests: RecordedRequest[] = [];
beforeAll(() => activateBaseLocale());
beforeEach(async () => {
  await signInAs('u1');
  requests = installFetch((request) =>
    request.url.includes('/members') ? json({ success: true, data: { members: [{ userId: 'u42', username: 'anna', name: 'Anna' }] } }) : json({}),
  );
  serverStoreState.servers = [{ id: 's1', name: 'Home' } as Server];
  serverStoreState.channels = [
    ...Array.from({ length: 12 }, (_, i) => ({ id: `c${i}`, serverId: 's1', name: `text-${i}`, type: 'text' })),
    { id: 'v1', serverId: 's1', name: 'lounge', type: 'voice' },
  ] as Channel[];
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  serverStoreState.servers = [];
  serverStoreState.channels = [];
});

const draw = (serverId: string | null) => {
  render(
    <I18nProvider i18n={i18n}>
      <Box serverId={serverId} />
    </I18nProvider>,
  );
  return screen.getByRole('textbox', { name: 'box' }) as HTMLTextAreaElement;
};
const type = (box: HTMLTextAreaElement, value: string) => fireEvent.change(box, { target: { value } });
const options = () => screen.queryAllByRole('option').map((option) => option.textContent);

describe('composer suggestions', () => {
  it('lists ten text channels for "#", voice channels for "#!", and none without a server', () => {
    const box = draw('s1');
    type(box, '#');
    expect(options()).toHaveLength(10);
    type(box, '#!');
    expect(options()).toEqual(['#!lounge']);
    type(box, 'a#');
    expect(options()).toEqual([]);
    cleanup();
    const dm = draw(null);
    type(dm, '#');
    expect(options()).toEqual([]);
  });

  it('asks for members once, 300 ms after the last key, and inserts the mention with a space', async () => {
    vi.useFakeTimers();
    const box = draw('s1');
    type(box, '@a');
    await act(() => vi.advanceTimersByTimeAsync(200));
    type(box, '@an');
    await act(() => vi.advanceTimersByTimeAsync(299));
    expect(requests.filter((request) => request.url.includes('/members'))).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(50));
    const asked = requests.filter((request) => request.url.includes('/members'));
    expect(asked.map((request) => new URL(request.url).searchParams.get('search'))).toEqual(['an']);
    expect(options()).toEqual(['@annaAnna']);
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(box.value).toBe('<@u42> ');
  });

  it('offers emoji from two letters on (once the full set is in) and commands after "/"', async () => {
    const box = draw('s1');
    type(box, ':s');
    expect(options()).toEqual([]);
    type(box, ':thumbsu');
    await waitFor(() => expect(options()[0]).toContain('👍'));
    type(box, '/g');
    expect(options()).toEqual(['/gifSearch for a GIF to send']);
  });
  it('ranks a standard emoji chosen three times above one chosen once', async () => {
    await emojiCatalogue.load();
    const box = draw('s1');
    const choose = (text: string) => {
      type(box, ':heart');
      fireEvent.mouseDown(screen.getAllByRole('option').find((option) => option.textContent === text)!);
      expect(box.value).not.toContain(':heart');
      type(box, '');
    };
    type(box, ':heart');
    const [first, second, third] = options();
    expect(third).toBeDefined();
    for (let time = 0; time < 3; time += 1) choose(third);
    choose(second);
    type(box, ':heart');
    expect(options().slice(0, 3)).toEqual([third, second, first]);
  });
});
