import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../settings/i18n.ts';
import { clearAllMessages, ensureBuffer, getBuffer } from '../core/messages/actions.ts';
import { pinState } from '../core/messages/pins.ts';
import { setWindow } from '../core/messageStore/index.ts';
import type { Attachment, Message } from '../core/records/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../core/testing/fakes.ts';
import { deleteMessage, editMessage, messageHasAttachments, removeMessageAttachment } from './index.ts';

beforeAll(() => activateBaseLocale());

type Answer = (request: RecordedRequest) => Response | Promise<Response>;

/** The back end answering each write request from `answer`; the requests are recorded. */
function backEnd(answer: Answer): RecordedRequest[] {
  const requests = installFetch(answer);
  return new Proxy(requests, {
    get: (target, key) => Reflect.get(target.filter((request) => /\/(update|delete)_message$/.test(request.url)), key),
  });
}

const file = (name: string): Attachment => ({ url: `https://files.test/${name}`, filename: name, size: 10, contentType: 'image/png', fileType: 'image' });

function message(id: string, createdAt: string, fields: Partial<Message> = {}): Message {
  return { id, channelId: 'c1', serverId: 's1', senderId: 'u1', senderName: 'u1', content: `text of ${id}`, createdAt, ...fields };
}

function channel(key: string, messages: Message[], isDM = false) {
  const buffer = ensureBuffer(key, isDM);
  setWindow(buffer, messages);
  buffer.ready = true;
  return buffer;
}

const ids = (key: string) => getBuffer(key)!.messages.map((item) => item.id);

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await signInAs('u1');
  clearAllMessages();
});

afterEach(() => {
  clearAllMessages();
  vi.unstubAllGlobals();
});

describe('editing', () => {
  it('shows the new text at once, then takes the stored record but keeps the original time', async () => {
    channel('c1', [message('m1', '2024-01-01T10:00:00.000Z')]);
    let release!: () => void;
    const requests = backEnd(
      (request) =>
        new Promise((resolve) => {
          const body = request.body as Record<string, unknown>;
          release = () => resolve(json({ id: 'm1', content: body.content, createdAt: '2030-01-01T00:00:00.000Z', editedAt: '2024-01-02T00:00:00.000Z', senderId: 'u1' }));
        }),
    );
    const result = editMessage('m1', 'new text');
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(getBuffer('c1')!.messages[0]).toMatchObject({ content: 'new text', isEdited: true, _editing: true });
    expect(requests[0].body).toEqual({ message_id: 'm1', content: 'new text' });

    release();
    await expect(result).resolves.toEqual({ success: true });
    expect(getBuffer('c1')!.messages[0]).toMatchObject({
      content: 'new text',
      isEdited: true,
      _editing: false,
      editedAt: '2024-01-02T00:00:00.000Z',
      createdAt: '2024-01-01T10:00:00.000Z',
    });
  });

  it.each([
    ['a refusal with a message', () => json({ message: 'Too late to edit' }, 403), 'Too late to edit'],
    ['an answer without an id', () => json({ success: false }), 'Edit failed'],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'Could not reach Velmor. Check your connection.'],
  ])('undoes an edit with an empty keep-list on %s, files included', async (_case, answer, error) => {
    channel('c1', [message('m1', '2024-01-01T10:00:00.000Z', { content: 'old', attachments: [file('a.png'), file('b.png')] })]);
    const requests = backEnd(answer);
    const pending = editMessage('m1', 'new', []);
    expect(getBuffer('c1')!.messages[0]).toMatchObject({ content: 'new', attachments: [] });
    await expect(pending).resolves.toEqual({ success: false, error });
    expect(requests[0].body).toEqual({ message_id: 'm1', content: 'new', attachments: [] });
    expect(getBuffer('c1')!.messages[0]).toMatchObject({ content: 'old', _editing: false, attachments: [file('a.png'), file('b.png')] });
    expect(getBuffer('c1')!.messages[0].isEdited).toBeFalsy();
  });

  it('edits a direct message with the other user as receiver, found without a hint', async () => {
    channel('c1', [message('m0', '2024-01-01T09:00:00.000Z')]);
    channel('u2', [message('d1', '2024-01-01T10:00:00.000Z', { channelId: undefined })], true);
    const requests = backEnd((request) => json({ id: 'd1', content: (request.body as { content: string }).content }));
    await expect(editMessage('d1', 'fixed')).resolves.toEqual({ success: true });
    expect(requests[0].body).toEqual({ message_id: 'd1', content: 'fixed', receiverId: 'u2' });
    await expect(editMessage('d1', 'again', undefined, 'c1')).resolves.toEqual({ success: false, error: 'Message not found' });
  });
});

describe('removing one attachment', () => {
  it('keeps the other files through an edit; the last file of a message without text is not removed', async () => {
    channel('c1', [
      message('m1', '2024-01-01T10:00:00.000Z', { content: 'two files', attachments: [file('a.png'), file('b.png')] }),
      message('m2', '2024-01-01T10:01:00.000Z', { content: '  ', attachments: [file('c.png')] }),
    ]);
    const requests = backEnd((request) => json({ id: (request.body as { message_id: string }).message_id, content: 'two files', attachments: [file('b.png')] }));

    await expect(removeMessageAttachment('m1', 'https://files.test/a.png')).resolves.toEqual({ success: true });
    expect(requests[0].body).toEqual({ message_id: 'm1', content: 'two files', attachments: ['https://files.test/b.png'] });
    expect(getBuffer('c1')!.messages[0].attachments).toEqual([file('b.png')]);

    await expect(removeMessageAttachment('m2', 'https://files.test/c.png')).resolves.toEqual({
      success: false,
      wouldEmptyMessage: true,
      error: 'Would empty the message',
    });
    expect(requests).toHaveLength(1);
    expect(messageHasAttachments('m2')).toBe(true);
    expect(messageHasAttachments('m9')).toBe(false);
  });
});

describe('deleting', () => {
  it('removes at once and puts a refused delete back in time order, whatever the offset of the time texts', async () => {
    // As text "…T09:30:00+00:00" sorts after "…T09:00:00-02:00", though it is the earlier time.
    channel('c1', [
      message('m1', '2024-01-01T08:00:00.000Z'),
      message('m2', '2024-01-01T09:30:00+00:00'),
      message('m3', '2024-01-01T09:00:00-02:00'),
      message('m4', '2024-01-01T12:00:00.000Z'),
    ]);
    let refuse!: () => void;
    backEnd(() => new Promise((resolve) => (refuse = () => resolve(json({ success: false, message: 'Not allowed' }, 403)))));
    const pending = deleteMessage('m2');
    expect(ids('c1')).toEqual(['m1', 'm3', 'm4']);
    await vi.waitFor(() => expect(refuse).toBeTypeOf('function'));
    refuse();
    await expect(pending).resolves.toEqual({ success: false, error: 'Not allowed' });
    expect(ids('c1')).toEqual(['m1', 'm2', 'm3', 'm4']);
    expect(getBuffer('c1')!._idSet.has('m2')).toBe(true);
  });

  it.each([
    ['true', true],
    ['"true"', 'true'],
  ])('counts {"success": %s} as done and drops the message from the pins', async (_case, success) => {
    channel('c1', [message('m1', '2024-01-01T08:00:00.000Z'), message('m2', '2024-01-01T09:00:00.000Z')]);
    pinState.pinnedMessageIds.c1 = new Set(['m2']);
    pinState.pins.c1 = [{ messageId: 'm2' }];
    backEnd(() => json({ success }));
    await expect(deleteMessage('m2', 'c1')).resolves.toEqual({ success: true });
    expect(ids('c1')).toEqual(['m1']);
    expect(pinState.pins.c1).toEqual([]);
  });

  it('names the other user as receiver of a direct message, whoever wrote it', async () => {
    channel('u2', [message('d1', '2024-01-01T08:00:00.000Z', { senderId: 'u2' }), message('d2', '2024-01-01T09:00:00.000Z', { senderId: 'u1' })], true);
    const requests = backEnd(() => json({ success: true }));
    await deleteMessage('d1');
    await deleteMessage('d2');
    expect(requests.map((request) => request.body)).toEqual([
      { message_id: 'd1', receiverId: 'u2' },
      { message_id: 'd2', receiverId: 'u2' },
    ]);
    expect(ids('u2')).toEqual([]);
  });

  it('answers a message it cannot find without a request', async () => {
    const requests = backEnd(() => json({ success: true }));
    await expect(deleteMessage('nope')).resolves.toEqual({ success: false, error: 'Message not found' });
    expect(requests).toHaveLength(0);
  });
});
