// The composer: its keyboard table, formatting toggles, drafts across
// channels and restarts, the length rules, file intake and the pacing of
// typing notices; and the box itself sending, keeping drafts and restoring a
// failed send.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { ChatInput, type ReplyTarget } from './ChatInput.tsx';
import { FormattingGuide } from './FormatToolbar.tsx';
import { parseSlashCommand } from './commands.ts';
import { lengthCounter, mentionAdjustedLength } from './counter.ts';
import { DRAFTS_STORAGE_KEY, flushDrafts, parseStoredDrafts, resetDraftsForTests, toReplyPreview } from './drafts.ts';
import { takeFiles } from './fileIntake.ts';
import { applyEdit, makeLink, toggleMarker, toggleQuote } from './formatting.ts';
import { composerKeyAction, type ComposerKey, type ComposerKeyAction } from './keys.ts';
import { TypingPacer, typingPayloads } from './typing.tsx';

beforeAll(() => activateBaseLocale());

describe('the keyboard table', () => {
  const pc = { apple: false, narrow: false, editing: false, replying: false };
  const cases: [string, ComposerKey, Partial<typeof pc>, ComposerKeyAction][] = [
    ['Enter sends', { key: 'Enter' }, {}, 'submit'],
    ['Shift+Enter breaks the line', { key: 'Enter', shiftKey: true }, {}, 'newline'],
    ['a held Enter does not send again', { key: 'Enter', repeat: true }, {}, 'none'],
    ['a held Enter sends on a narrow layout', { key: 'Enter', repeat: true }, { narrow: true }, 'submit'],
    ['Enter while an input method composes is its own', { key: 'Enter', isComposing: true }, {}, 'none'],
    ['Ctrl+B is bold', { key: 'b', ctrlKey: true }, {}, 'bold'],
    ['Ctrl+I is italic', { key: 'I', ctrlKey: true }, {}, 'italic'],
    ['Ctrl+U is underline', { key: 'u', ctrlKey: true }, {}, 'underline'],
    ['Ctrl+Shift+B is not bold', { key: 'B', ctrlKey: true, shiftKey: true }, {}, 'none'],
    ['Ctrl+Alt+I is not italic', { key: 'i', ctrlKey: true, altKey: true }, {}, 'none'],
    ['Command+B is bold on Apple systems', { key: 'b', metaKey: true }, { apple: true }, 'bold'],
    ['Ctrl+B is not bold on Apple systems', { key: 'b', ctrlKey: true }, { apple: true }, 'none'],
    ['Escape leaves an edit first', { key: 'Escape' }, { editing: true, replying: true }, 'cancel-edit'],
    ['Escape leaves a reply', { key: 'Escape' }, { replying: true }, 'cancel-reply'],
    ['Escape with nothing to leave does nothing', { key: 'Escape' }, {}, 'none'],
    ['a letter is typing', { key: 'a' }, {}, 'none'],
  ];
  it.each(cases)('%s', (_label, key, context, action) => {
    expect(composerKeyAction(key, { ...pc, ...context })).toBe(action);
  });
});

describe('formatting a selection', () => {
  const run = (value: string, start: number, end: number, apply: (v: string, s: number, e: number) => ReturnType<typeof toggleQuote>) => {
    const edit = apply(value, start, end);
    return { value: applyEdit(value, edit), selected: applyEdit(value, edit).slice(edit.selectStart, edit.selectEnd) };
  };
  it.each([
    ['wraps, keeping trailing space out', 'say hi  now', 4, 8, 'bold', 'say **hi**  now', 'hi'],
    ['strips markers inside the selection', 'a **b** c', 2, 7, 'bold', 'a b c', 'b'],
    ['strips markers around the selection', 'a **b** c', 4, 5, 'bold', 'a b c', 'b'],
    ['does not read bold as italic', 'a **b** c', 2, 7, 'italic', 'a ***b*** c', '**b**'],
    ['does not take a bold marker for italic', 'a **b** c', 4, 5, 'italic', 'a ***b*** c', 'b'],
    ['uses a fence over lines', 'x\ny', 0, 3, 'code', '```\nx\ny\n```', 'x\ny'],
    ['spoils', 'secret', 0, 6, 'spoiler', '||secret||', 'secret'],
  ] as const)('%s', (_label, value, start, end, kind, expected, selected) => {
    expect(run(value, start, end, (v, s, e) => toggleMarker(v, s, e, kind))).toEqual({ value: expected, selected });
  });

  it('quotes whole lines and unquotes them again', () => {
    const quoted = run('one\ntwo\nthree', 2, 5, toggleQuote).value;
    expect(quoted).toBe('> one\n> two\nthree');
    expect(run(quoted, 0, 11, toggleQuote).value).toBe('one\ntwo\nthree');
  });

  it('links an address with a word, and a word with an address to fill in', () => {
    expect(run('see https://a.test/x', 4, 20, (v, s, e) => makeLink(v, s, e, 'text'))).toEqual({ value: 'see [text](https://a.test/x)', selected: 'text' });
    expect(run('docs', 0, 4, (v, s, e) => makeLink(v, s, e, 'text'))).toEqual({ value: '[docs](https://)', selected: 'https://' });
  });
});

describe('drafts, commands, lengths and files', () => {
  it('keeps 500 characters of a long reply and drops mistyped fields', () => {
    const reply = toReplyPreview({ id: 'm1', content: 'x'.repeat(2000), senderName: 7, attachments: [{ name: 'a.png', size: '3' }] });
    expect(reply?.content).toHaveLength(500);
    expect(reply).not.toHaveProperty('senderName');
    expect(reply?.attachments).toEqual([{ name: 'a.png' }]);
    expect(toReplyPreview({ content: 'no id' })).toBeNull();
  });

  it('reads stored drafts of both forms and ignores unreadable ones', () => {
    expect(parseStoredDrafts('{"c1":"older","c2":{"text":"","replyTo":{"id":"m"}},"c3":{"text":5}}')).toEqual({
      c1: { text: 'older' },
      c2: { replyTo: { id: 'm' } },
    });
    expect(parseStoredDrafts('{not json')).toEqual({});
  });

  it.each([
    ['/shrug hi', 'hi ¯\\_(ツ)_/¯'],
    ['/me waves', '*waves*'],
    ['/spoiler the end', '||the end||'],
  ])('rewrites %s', (typed, sent) => {
    const parsed = parseSlashCommand(typed);
    expect(parsed?.command.rewrite?.(parsed.args)).toBe(sent);
  });

  it('leaves unknown commands as text and knows the action commands', () => {
    expect(parseSlashCommand('/dance now')).toBeNull();
    expect(parseSlashCommand('/gif cats')?.command.kind).toBe('action');
  });

  it('shows the counter from 1,800 of 2,000 characters and judges edits with short mentions as 2', () => {
    expect(lengthCounter('x'.repeat(1799), 2000)?.show).toBe(false);
    expect(lengthCounter('x'.repeat(1800), 2000)).toMatchObject({ show: true, remaining: 200, over: false });
    expect(lengthCounter('😀'.repeat(2001), 2000)).toMatchObject({ used: 2001, over: true });
    expect(lengthCounter('anything', 0)).toBeNull();
    expect(mentionAdjustedLength('hi <@12345678901234567890>')).toBe(5);
    expect(mentionAdjustedLength(`<@${'a'.repeat(40)}>`)).toBe(2);
    expect(mentionAdjustedLength(`<@${'a'.repeat(41)}>`)).toBe(44);
  });

  it('refuses a 12 MiB paste with the 10MB text and staged nothing', () => {
    const big = new File(['x'], 'shot.png', { type: 'image/png' });
    Object.defineProperty(big, 'size', { value: 12 * 1024 * 1024 });
    expect(takeFiles([big], true)).toEqual({ accepted: [], notices: [{ title: 'File Too Large', text: '1 file exceeds the 10MB limit.' }] });
    expect(takeFiles([new File(['x'], 'a.exe'), new File(['x'], 'b.bin')], true).notices[0].text).toBe(
      'The following files are not supported: a.exe, b.bin',
    );
    expect(takeFiles([new File(['x'], 'a.png')], false).accepted).toEqual([]);
  });
});

describe('typing notices', () => {
  afterEach(() => vi.useRealTimers());

  it('emits four starts over ten seconds of typing and a stop five seconds after the last key', () => {
    vi.useFakeTimers();
    const emitted: [string, number][] = [];
    const start = Date.now();
    const pacer = new TypingPacer((event) => emitted.push([event, Date.now() - start]), typingPayloads(
      { channelId: 'c1', isDirect: false, recipientId: null, serverId: 's1', threadPostId: null },
      'Ann',
    ));
    for (let ms = 0; ms <= 10_000; ms += 250) {
      pacer.keystroke();
      vi.advanceTimersByTime(ms === 10_000 ? 0 : 250);
    }
    vi.advanceTimersByTime(4999);
    expect(emitted.map(([event]) => event)).toEqual(['startTyping', 'startTyping', 'startTyping', 'startTyping']);
    vi.advanceTimersByTime(1);
    expect(emitted).toEqual([
      ['startTyping', 0],
      ['startTyping', 3000],
      ['startTyping', 6000],
      ['startTyping', 9000],
      ['stopTyping', 15_000],
    ]);
  });

  it('leaves out absent members and sends a stop only after a start', () => {
    expect(typingPayloads({ channelId: 'c', isDirect: false, recipientId: null, serverId: null, threadPostId: null }, 'A').start).toEqual([
      'startTyping',
      { channelId: 'c', displayName: 'A' },
    ]);
    const emitted: string[] = [];
    const pacer = new TypingPacer((event) => emitted.push(event), typingPayloads({ channelId: null, isDirect: true, recipientId: 'u2', serverId: null, threadPostId: null }, 'A'));
    pacer.stop();
    expect(emitted).toEqual([]);
  });
});

describe('the message box', () => {
  function Host({ channel, onSend }: { channel: string; onSend: (...args: unknown[]) => unknown }) {
    const [reply, setReply] = useState<ReplyTarget | null>(null);
    return (
      <>
        <button type="button" onClick={() => setReply({ id: `m-${channel}`, content: 'earlier words', senderName: 'Bo' })}>
          reply
        </button>
        <ChatInput
          currentChannel={{ id: channel, name: channel }}
          onSendMessage={onSend}
          replyingToMessage={reply}
          setReplyingToMessage={setReply}
        />
      </>
    );
  }
  const wrap = (children: ReactNode) => (
    <QueryClientProvider client={new QueryClient()}>
      <I18nProvider i18n={i18n}>{children}</I18nProvider>
    </QueryClientProvider>
  );

  beforeEach(() => {
    resetDraftsForTests();
    localStorage.clear();
  });
  afterEach(() => cleanup());

  const box = () => screen.getByRole('textbox') as HTMLTextAreaElement;

  it('keeps the text and reply of each channel across switches and a restart', async () => {
    const onSend = vi.fn();
    const view = render(wrap(<Host channel="alpha" onSend={onSend} />));
    fireEvent.change(box(), { target: { value: 'half a thought' } });
    fireEvent.click(screen.getByText('reply'));
    expect(await screen.findByText('Bo')).toBeTruthy();

    view.rerender(wrap(<Host channel="beta" onSend={onSend} />));
    expect(box().value).toBe('');
    expect(screen.queryByText('Bo')).toBeNull();
    expect(box().placeholder).toBe('Message #beta');

    view.rerender(wrap(<Host channel="alpha" onSend={onSend} />));
    expect(box().value).toBe('half a thought');
    expect(await screen.findByText('Bo')).toBeTruthy();

    flushDrafts();
    expect(JSON.parse(localStorage.getItem(DRAFTS_STORAGE_KEY)!)).toEqual({
      alpha: { text: 'half a thought', replyTo: { id: 'm-alpha', content: 'earlier words', senderName: 'Bo' } },
    });
    view.unmount();
    resetDraftsForTests();
    // A new page reads them back.
    localStorage.setItem(DRAFTS_STORAGE_KEY, JSON.stringify({ alpha: { text: 'half a thought' } }));
    render(wrap(<Host channel="alpha" onSend={onSend} />));
    expect(box().value).toBe('half a thought');
  });

  it('sends on Enter, clears the box and its draft, and breaks lines on Shift+Enter', async () => {
    const onSend = vi.fn();
    render(wrap(<Host channel="alpha" onSend={onSend} />));
    fireEvent.change(box(), { target: { value: 'hello **world**' } });
    fireEvent.keyDown(box(), { key: 'Enter', shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.keyDown(box(), { key: 'Enter' });
    });
    expect(onSend).toHaveBeenCalledWith('hello **world**', null, null, null, false, null);
    expect(box().value).toBe('');
    flushDrafts();
    expect(localStorage.getItem(DRAFTS_STORAGE_KEY)).toBeNull();
  });

  it('puts the text and reply back when the send throws', async () => {
    const onSend = vi.fn().mockRejectedValue(new Error('offline'));
    render(wrap(<Host channel="alpha" onSend={onSend} />));
    fireEvent.click(screen.getByText('reply'));
    fireEvent.change(box(), { target: { value: 'try me' } });
    await act(async () => {
      fireEvent.keyDown(box(), { key: 'Enter' });
    });
    expect(onSend).toHaveBeenCalledWith('try me', 'm-alpha', null, null, false, null);
    expect(box().value).toBe('try me');
    expect(await screen.findByText('Bo')).toBeTruthy();
  });

  it('does nothing for blank text', async () => {
    const onSend = vi.fn();
    render(wrap(<Host channel="alpha" onSend={onSend} />));
    fireEvent.change(box(), { target: { value: '   ' } });
    await act(async () => {
      fireEvent.keyDown(box(), { key: 'Enter' });
    });
    expect(onSend).not.toHaveBeenCalled();
  });
});

describe('the formatting guide', () => {
  afterEach(() => cleanup());

  it('shows each row with its source and its look through the message renderer, and inserts the source', async () => {
    const onInsert = vi.fn();
    render(
      <I18nProvider i18n={i18n}>
        <FormattingGuide isOpen onClose={() => {}} onInsert={onInsert} appUrl="http://127.0.0.1:4500" />
      </I18nProvider>,
    );
    const row = (source: string) =>
      Array.from(document.querySelectorAll('code.format-guide__source'))
        .find((code) => code.textContent === source)!
        .closest<HTMLElement>('[role="button"]')!;
    const look = (source: string) => row(source).querySelector<HTMLElement>('[data-testid="format-guide-preview"]')!;
    expect(await screen.findAllByTestId('format-guide-preview')).toHaveLength(24);
    expect(look('**bold**').querySelector('strong')?.textContent).toBe('bold');
    expect(look('*italic*').querySelector('em')?.textContent).toBe('italic');
    expect(look('~~strikethrough~~').querySelector('del, s')?.textContent).toBe('strikethrough');
    expect(look('`code`').querySelector('code')?.textContent).toBe('code');
    expect(look('# Big title').querySelector('h1')?.textContent).toBe('Big title');
    expect(look('- List item').querySelector('ul li')?.textContent).toBe('List item');
    expect(look('> Quote').querySelector('blockquote')?.textContent).toContain('Quote');
    expect(look('| Day | Time |\n| --- | --- |\n| Sat | 20:00 |').querySelectorAll('table td')).toHaveLength(2);
    expect(look('[link text](http://127.0.0.1:4500)').textContent).toBe('link text');
    // The look takes no clicks and stays out of the row's name.
    expect(look('**bold**').hasAttribute('inert')).toBe(true);

    fireEvent.click(row('**bold**'));
    expect(onInsert).toHaveBeenLastCalledWith('**bold**', false);
    fireEvent.keyDown(row('# Big title'), { key: 'Enter' });
    expect(onInsert).toHaveBeenLastCalledWith('# Big title', true);
    fireEvent.keyDown(row('*italic*'), { key: ' ' });
    expect(onInsert).toHaveBeenLastCalledWith('*italic*', false);
  });
});
