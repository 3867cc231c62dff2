import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import type { ReactNode } from 'react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { clearAllMessages, ensureBuffer } from '../../core/messages/actions.ts';
import { setWindow } from '../../core/messageStore/index.ts';
import type { User } from '../../core/auth/index.ts';
import type { Message, Server } from '../../core/records/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../../core/testing/fakes.ts';
import { friendState } from '../../core/friends/index.ts';
import { MessageListProvider } from '../list/context.tsx';
import { groupMessagesByDay, type MessageGroup as Group } from './groupMessagesByDay.ts';
import { isJumboEmoji, MessageGroup, showsText } from './MessageGroup.tsx';
import { reactionViews, useBatchReactions, REACTION_BATCH_DELAY_MS } from './reactions.ts';
import { callSentence, failureText, systemSentence } from './rowTexts.ts';
import { forwardRecord, replyExcerpt } from './rowParts.tsx';

beforeAll(() => activateBaseLocale());
afterEach(() => {
  cleanup();
  clearAllMessages();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const ME = { id: 'u1', $id: 'u1', name: 'Ada', username: 'ada' } as unknown as User;

function message(id: string, fields: Partial<Message> = {}): Message {
  return { id, channelId: 'c1', senderId: 'u2', senderName: 'Bea', content: `text ${id}`, createdAt: '2024-03-01T10:00:00.000Z', ...fields };
}

function groupOf(messages: Message[]): Group {
  const item = groupMessagesByDay(messages).find((entry) => entry.type === 'messages');
  if (!item || item.type !== 'messages') throw new Error('no group');
  return item.group;
}

function drawGroup(group: Group, extra: { scrollToMessage?: (id: string) => void; replyLookup?: Record<string, Message> } = {}) {
  const wrap = (node: ReactNode) => (
    <I18nProvider i18n={i18n}>
      <MessageListProvider user={ME} channelId="c1" scrollToMessage={extra.scrollToMessage} replyLookup={extra.replyLookup}>
        {node}
      </MessageListProvider>
    </I18nProvider>
  );
  return render(wrap(<MessageGroup group={group} />)).container;
}

describe('what a message row shows of its text', () => {
  it.each<[string, Partial<Message>, boolean]>([
    ['plain words', { content: 'hello there' }, true],
    ['only a Tenor link (its embed stands for it)', { content: 'https://tenor.com/view/cat-dance-123' }, false],
    ['only a GIF address with a query', { content: 'https://media.example.test/a.gif?x=1' }, false],
    ['a link beside words', { content: 'look https://media.example.test/a.gif' }, true],
    ['only a link, with a titled embed', { content: 'https://news.example.test/a', embeds: [{ title: 'A story' }] }, false],
    ['only a link, with an empty embed', { content: 'https://news.example.test/a', embeds: [{}] }, true],
    ['blank text', { content: '   ' }, false],
  ])('%s', (_case, fields, shown) => {
    expect(showsText(message('m1', fields))).toBe(shown);
  });

  it.each([
    ['🎉', true],
    ['🎉 yay', false],
    ['👩‍👩‍👧', true],
    ['👍🏽', true],
    ['🇫🇷', true],
    ['<:party:12345>', true],
    ['🎉🎉', false],
    ['a', false],
  ])('%s as jumbo emoji: %s', (text, jumbo) => {
    expect(isJumboEmoji(text)).toBe(jumbo);
  });
});

describe('reactions', () => {
  it.each<[string, unknown, string[][]]>([
    ['a map as JSON text', JSON.stringify({ '🔥': [{ userId: 'u2', userName: 'Bea' }] }), [['🔥', '1', 'Bea']]],
    ['bare user ids count; my own reads "You"', { '👍': ['u1', 'u3'] }, [['👍', '2', 'You,Cy']]],
    ['an emptied key is dropped', { '👍': [], '❤️': [{ userId: 'u2', displayName: 'Bea B' }] }, [['❤️', '1', 'Bea B']]],
  ])('%s', (_case, reactions, expected) => {
    const batch = { '👍': [{ userId: 'u3', userName: 'Cy' }] };
    const views = reactionViews({ reactions: reactions as Message['reactions'] }, batch, 'u1');
    expect(views.map((view) => [view.type, String(view.count), view.userNames.join(',')])).toEqual(expected);
  });

  it('takes the batch-loaded map when the message has none', () => {
    const views = reactionViews({}, { '😂': [{ userId: 'u1' }] }, 'u1');
    expect(views).toEqual([{ type: '😂', count: 1, users: ['u1'], userNames: ['You'], hasReacted: true }]);
  });

  it('loads the reactions of many messages in one request, and not again within five minutes', async () => {
    vi.useFakeTimers();
    await signInAs('u1');
    const requests: RecordedRequest[] = [];
    installFetch((request) => {
      requests.push(request);
      const ids = (request.body as { messageIds: string[] }).messageIds;
      return json({ success: true, reactions: Object.fromEntries(ids.map((id) => [id, { '👍': [{ userId: 'u2' }] }])) });
    });
    const { result } = renderHook(() => useBatchReactions());
    act(() => {
      result.current.requestReactions('m1');
      result.current.requestMultipleReactions(['m2', 'm3', 'temp_1_x']);
    });
    await act(() => vi.advanceTimersByTimeAsync(REACTION_BATCH_DELAY_MS + 10));
    expect(requests.map((request) => request.body)).toEqual([{ messageIds: ['m1', 'm2', 'm3'] }]);
    expect(result.current.hasReactions('m2')).toBe(true);

    act(() => result.current.requestReactions('m1'));
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(requests).toHaveLength(1);
    // Past five minutes the sweep asks again for what went stale.
    await act(() => vi.advanceTimersByTimeAsync(5 * 60_000));
    expect(requests.length).toBeGreaterThan(1);
    expect(requests[1].body).toEqual({ messageIds: ['m1', 'm2', 'm3'] });
  });

  it('keeps the maps it has when a batch answer is a failure', async () => {
    vi.useFakeTimers();
    await signInAs('u1');
    installFetch(() => json({ success: false, message: 'Busy' }));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { result } = renderHook(() => useBatchReactions());
    act(() => result.current.requestReactions('m1'));
    await act(() => vi.advanceTimersByTimeAsync(REACTION_BATCH_DELAY_MS + 10));
    expect(result.current.lastError).toBe('Busy');
    expect(result.current.getMessageReactions('m1')).toEqual({});
  });
});

describe('texts of special rows and failed sends', () => {
  it.each<[string, Parameters<typeof failureText>[0], string | null]>([
    ['a known type ignores the message', { _errorType: 'slowmode_active', _errorMessage: 'wait 3s' }, 'Slow mode is active. Please wait.'],
    ['privacy keeps its own message', { _errorType: 'dm_privacy_blocked', _errorMessage: 'Friends only' }, 'Friends only'],
    ['a verification reason picks its text', { _errorType: 'verification_required', _errorReason: 'account_too_new' }, 'Your account is too new to post in this server.'],
    ['an unknown reason falls back', { _errorType: 'verification_required' }, "You don't meet this server's requirements to post here."],
    ['an unknown type shows the message', { _errorType: 'teapot', _errorMessage: 'Short and stout' }, 'Short and stout'],
    ['nothing known: no text', {}, null],
  ])('%s', (_case, marks, text) => {
    expect(failureText(marks)).toBe(text);
  });

  it.each<[string, number | null, boolean, string, string]>([
    ['ended', 30, true, 'Call with Bea that lasted a few seconds', ''],
    ['ended', 60, false, 'Call from Bea that lasted 1 minute', ''],
    ['completed', 185, true, 'Call with Bea that lasted 3 minutes', ''],
    ['missed', null, false, 'Missed call from Bea', 'missed'],
    ['missed', null, true, 'You called Bea (no answer)', ''],
    ['declined', null, true, 'Bea declined your call', ''],
    ['ringing', null, false, 'Bea is calling...', ''],
    ['whatever', null, true, 'Call with Bea', ''],
  ])('a call %s (%s s, outgoing %s)', (status, duration, isOutgoing, text, missed) => {
    expect(callSentence({ id: 'call', status, duration, isOutgoing }, 'Bea')).toEqual({ text, missed: missed === 'missed' });
  });

  it('reads a join without content from its data', () => {
    expect(systemSentence(7, { userName: 'Bea' })).toMatchObject({ actor: 'Bea', text: 'joined the server.', positive: true });
    expect(systemSentence('system', JSON.stringify({ type: 'pin_add', pinnedByName: 'Cy' }))).toMatchObject({ actor: 'Cy', text: 'pinned a message to this channel.' });
    expect(systemSentence('system', { type: 'unheard_of' })).toMatchObject({ actor: null, text: 'System message' });
  });
});

describe('a message group', () => {
  beforeEach(async () => {
    await signInAs('u1');
    installFetch(() => json({ error: 'NOT_FOUND', message: 'Not found' }, 404));
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('draws the header once and every message under it, a failed send with its reason and actions', () => {
    const root = drawGroup(
      groupOf([
        message('m1', { content: '**hi**' }),
        message('m2', { content: 'again', _optimistic: true, _status: 'failed', _errorType: 'automod_blocked', senderId: 'u2' }),
      ]),
    );
    expect(root.querySelectorAll('.mg-head-name')).toHaveLength(1);
    expect(root.querySelectorAll('[data-testid="message"]')).toHaveLength(2);
    const status = root.querySelector('[data-testid="send-status"]')!;
    expect(status.textContent).toContain('Message blocked by auto-moderation.');
    expect(status.textContent).toContain('Retry');
    expect(status.textContent).toContain('Message not sent');
  });

  it('jumps from a reply to its parent, read from the snapshot; a snapshot without text falls back to the loaded parent', () => {
    const buffer = ensureBuffer('c1');
    setWindow(buffer, [message('p1', { content: 'the parent text', senderName: 'Cy', senderId: 'u3' })]);
    const jumps: string[] = [];
    const root = drawGroup(
      groupOf([message('r1', { replyToId: 'p1', replySnapshot: { senderName: 'Cy', content: '', attachmentCount: 0 } })]),
      { scrollToMessage: (id) => jumps.push(id) },
    );
    const reference = root.querySelector<HTMLElement>('[data-testid="reply-reference"]')!;
    expect(reference.textContent).toContain('the parent text');
    reference.click();
    expect(jumps).toEqual(['p1']);
  });

  it('hides a blocked user\'s message, and never holds a friend\'s back as spam', () => {
    friendState.blockedUsers = [{ id: 'u3' }];
    friendState.friends = [{ id: 'f1', userId: 'u1', friendId: 'u4', otherUserId: 'u4' } as (typeof friendState.friends)[number]];
    try {
      const root = drawGroup(groupOf([message('b1', { senderId: 'u3', content: 'from a blocked user' })]));
      expect(root.textContent).toContain('Message from blocked user');
      expect(root.textContent).not.toContain('from a blocked user');
      const friendly = drawGroup(groupOf([message('f1', { senderId: 'u4', content: 'deal of the day', spamFlagged: true })]));
      expect(friendly.textContent).toContain('deal of the day');
    } finally {
      friendState.blockedUsers = [];
      friendState.friends = [];
    }
  });

  it('hides a flagged message of a stranger behind a bar until shown', () => {
    const root = drawGroup(groupOf([message('s1', { content: 'buy now', spamFlagged: true })]));
    expect(root.textContent).not.toContain('buy now');
    const show = Array.from(root.querySelectorAll('button')).find((button) => button.textContent === 'Show message')!;
    act(() => show.click());
    expect(root.textContent).toContain('buy now');
  });
});

describe('reply excerpts and forward records', () => {
  it.each([
    ['short text stays whole', 'hello', 'hello'],
    ['long text is cut at 80 with an ellipsis', 'x'.repeat(100), `${'x'.repeat(80)}…`],
    ['a token across the cut is not split', `${'y'.repeat(70)}<@abcdefghijklmnop> and more words after`, `${'y'.repeat(70)}…`],
  ])('%s', (_case, text, excerpt) => {
    expect(replyExcerpt(text)).toBe(excerpt);
  });

  it('reads the forward record, else a snapshot that carries one, else none', () => {
    const record = { authorName: 'Bea', channelId: 'c9', serverId: 's9', messageId: 'm9' };
    expect(forwardRecord(message('f1', { messageType: 'forwarded', forwardedFrom: record }))).toMatchObject(record);
    expect(forwardRecord(message('f2', { messageType: 'forwarded', replySnapshot: JSON.stringify(record) }))).toMatchObject(record);
    expect(forwardRecord(message('f3', { messageType: 'forwarded', replySnapshot: { senderName: 'x' } }))).toBeNull();
  });
});

describe('the group head', () => {
  it('draws a live nickname or server tag change of the sender again', () => {
    const first = groupOf([message('m1', { senderName: 'Ada' })]);
    const wrap = (node: ReactNode) => (
      <I18nProvider i18n={i18n}>
        <MessageListProvider user={ME} channelId="c1">
          {node}
        </MessageListProvider>
      </I18nProvider>
    );
    const view = render(wrap(<MessageGroup group={first} />));
    // Each change comes on top of the one before, as the store patches the loaded messages.
    let current = first;
    for (const patch of [{ senderName: 'Skipper' }, { senderServerTag: 'Keeper', senderServerTagColor: '#3a7' }]) {
      current = { ...current, ...patch, messages: [{ ...current.messages[0]!, ...patch }] };
      view.rerender(wrap(<MessageGroup group={current} />));
      for (const text of Object.values(patch).filter((value) => !value.startsWith('#'))) expect(view.container.textContent).toContain(text);
    }
  });

  it.each<[string, string, string | null, string | null]>([
    ['the owner', 'u2', 'Owner', 'owner'],
    ['an additional admin', 'u3', 'Admin', 'admin'],
    ['a member: the hoisted role before a higher one', 'u4', 'Crew', 'role'],
    ['a member with only @everyone', 'u5', null, null],
  ])('shows the role badge of %s', (_case, senderId, label, kind) => {
    const server = {
      id: 's1',
      name: 'Harbour',
      ownerId: 'u2',
      additional_admins: ['u3'],
      custom_roles: [
        { id: 'r1', name: 'Crew', color: '#3a7', position: 2, hoist: true },
        { id: 'r2', name: 'Moderator', color: '#37a', position: 5 },
        { id: 'r3', name: '@everyone', position: 0 },
      ],
      member_roles: { u4: ['r1', 'r2'], u5: ['r3'] },
    } as unknown as Server;
    const view = render(
      <I18nProvider i18n={i18n}>
        <MessageListProvider user={ME} channelId="c1" currentServer={server}>
          <MessageGroup group={groupOf([message('m1', { senderId, senderName: 'Someone' })])} />
        </MessageListProvider>
      </I18nProvider>,
    );
    const badge = view.container.querySelector('[data-testid=role-badge]');
    expect(badge?.textContent ?? null).toBe(label);
    expect(badge?.getAttribute('data-kind') ?? null).toBe(kind);
  });
});

