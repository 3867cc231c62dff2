import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import type { User } from '../../core/auth/index.ts';
import type { Message } from '../../core/records/index.ts';
import { MessageListProvider } from '../list/context.tsx';
import { groupMessagesByDay } from '../groups/groupMessagesByDay.ts';
import { MessageGroup } from '../groups/MessageGroup.tsx';
import { CreateThreadModal } from './MessageActions.tsx';

beforeAll(() => activateBaseLocale());
afterEach(cleanup);

const ME = { id: 'u1', $id: 'u1', name: 'Ada', username: 'ada' } as unknown as User;
const message = (fields: Partial<Message>): Message => ({ id: 'm1', channelId: 'c1', senderId: 'u2', senderName: 'Bea', content: 'hello', createdAt: '2024-03-01T10:00:00.000Z', ...fields });

function menuOf(isDM: boolean, fields: Partial<Message> = {}): string[] {
  const item = groupMessagesByDay([message(fields)]).find((entry) => entry.type === 'messages');
  if (!item || item.type !== 'messages') throw new Error('no group');
  render(
    <I18nProvider i18n={i18n}>
      <MessageListProvider user={ME} channelId="c1" isDM={isDM} canManageMessages canPinMessages canCreateThreads dmChannelKey={isDM ? 'u2' : null}>
        <MessageGroup group={item.group} />
      </MessageListProvider>
    </I18nProvider>,
  );
  fireEvent.contextMenu(screen.getByTestId('message'), { clientX: 10, clientY: 10 });
  return screen.getAllByRole('menuitem').map((entry) => entry.textContent ?? '');
}

describe('the message menu in the page', () => {
  it('offers threads, forwarding, reports and selection in a server channel, and none of them in a direct message', () => {
    const server = menuOf(false);
    for (const entry of ['Create Thread', 'Forward Message', 'Report Message', 'Select Messages', 'Pin Message', 'Delete Message']) expect(server).toContain(entry);
    cleanup();
    const direct = menuOf(true);
    for (const entry of ['Create Thread', 'Forward Message', 'Report Message', 'Select Messages']) expect(direct).not.toContain(entry);
    expect(direct).toEqual(expect.arrayContaining(['Reply', 'Copy Message', 'Copy Message Link', 'Mark as Unread', 'Delete Message']));
  });

  it('focuses the first entry, moves with the arrows (wrapping) and closes on Escape', () => {
    menuOf(false);
    const entries = screen.getAllByRole('menuitem');
    expect(document.activeElement).toBe(entries[0]);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'ArrowUp' });
    expect(document.activeElement).toBe(entries[entries.length - 1]);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(entries[0]);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('submits a thread name of 100 characters and not of 101', () => {
    render(
      <I18nProvider i18n={i18n}>
        <CreateThreadModal isOpen onClose={() => {}} onSubmit={async () => {}} messagePreview="hello" />
      </I18nProvider>,
    );
    const field = screen.getByPlaceholderText('New thread');
    const submit = screen.getByRole('button', { name: 'Create Thread' });
    fireEvent.change(field, { target: { value: 'x'.repeat(101) } });
    expect((submit as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('-1')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'x'.repeat(100) } });
    expect((submit as HTMLButtonElement).disabled).toBe(false);
  });
});
