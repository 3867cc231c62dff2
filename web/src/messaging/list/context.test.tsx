import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import type { User } from '../../core/auth/index.ts';
import type { Server } from '../../core/records/index.ts';
import { MessageListProvider, parseServerRoles, useMessageListContext, type MessageListContextValue } from './context.tsx';

afterEach(cleanup);

const ME = { id: 'u1', name: 'Ada' } as unknown as User;

describe('the message list context', () => {
  it('refuses to be read outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useMessageListContext())).toThrow('useMessageListContext must be used within a MessageListProvider');
  });

  it('keeps the same value when the host passes new callbacks, and calls the newest one', () => {
    const seen: MessageListContextValue[] = [];
    const calls: string[] = [];
    function Probe() {
      seen.push(useMessageListContext());
      return null;
    }
    const host = (label: string): ReactNode => (
      <MessageListProvider user={ME} channelId="c1" handleReplyClick={() => calls.push(label)}>
        <Probe />
      </MessageListProvider>
    );
    const { rerender } = render(host('first'));
    rerender(host('second'));
    expect(seen.length).toBeGreaterThanOrEqual(2);
    expect(seen[seen.length - 1]).toBe(seen[0]);
    seen[0].handleReplyClick({ id: 'm1', createdAt: '' });
    expect(calls).toEqual(['second']);
    expect(seen[0].formatTimestamp('not a time')).toBe('');
  });

  it.each<[string, Partial<Server> | null, ReturnType<typeof parseServerRoles>]>([
    ['no server', null, { memberRoles: {}, customRoles: [] }],
    [
      'roles as JSON text',
      { member_roles: '{"u1":["r1"]}', custom_roles: '[{"id":"r1","name":"Crew","color":"#f00"}]' },
      { memberRoles: { u1: ['r1'] }, customRoles: [{ id: 'r1', name: 'Crew', color: '#f00' }] },
    ],
    ['unreadable text counts as none', { member_roles: '{oops', custom_roles: 'nope' }, { memberRoles: {}, customRoles: [] }],
    ['entries without ids are dropped', { member_roles: { u2: ['r2', 7] } as never, custom_roles: [{ name: 'x' }] as never }, { memberRoles: { u2: ['r2'] }, customRoles: [] }],
  ])('reads the server roles: %s', (_case, server, expected) => {
    expect(parseServerRoles(server as Server | null)).toEqual(expected);
  });
});
