import { describe, expect, it } from 'vitest';
import { PERMISSIONS } from './model.ts';
import { bitState, setOverwriteBit, type OverwriteEntry } from './overwrites.ts';

const SEND = PERMISSIONS.SEND_MESSAGES;
const HIGH = PERMISSIONS.PIN_MESSAGES; // bit 47: beyond 32-bit arithmetic

describe('tri-state overwrite changes', () => {
  it('moves a denied bit to allow in the same entry, and "Inherit" leaves the entry with both sets 0', () => {
    let list: OverwriteEntry[] = [{ target_id: 'r1', target_type: 'role', allow: 0, deny: SEND }];
    list = setOverwriteBit(list, 'r1', 'role', SEND, 'allow');
    expect(list).toEqual([{ target_id: 'r1', target_type: 'role', allow: SEND, deny: 0 }]);
    list = setOverwriteBit(list, 'r1', 'role', SEND, 'neutral');
    expect(list).toEqual([{ target_id: 'r1', target_type: 'role', allow: 0, deny: 0 }]);
  });

  it.each([
    ['a new role entry allowing', 'role', 'allow', { allow: SEND, deny: 0 }],
    ['a new member entry denying', 'user', 'deny', { allow: 0, deny: SEND }],
    ['a new entry inheriting', 'user', 'neutral', { allow: 0, deny: 0 }],
  ] as const)('%s', (_label, type, state, sets) => {
    const list = setOverwriteBit([{ target_id: 'x', target_type: 'role', allow: 1, deny: 0 }], 'u1', type, SEND, state);
    expect(list).toHaveLength(2);
    expect(list[1]).toEqual({ target_id: 'u1', target_type: type, ...sets });
    expect(list[0]).toEqual({ target_id: 'x', target_type: 'role', allow: 1, deny: 0 });
  });

  it('keeps high bits exact and leaves the other bits of the entry alone', () => {
    const start: OverwriteEntry[] = [{ target_id: 'r', target_type: 'role', allow: HIGH + SEND, deny: 0 }];
    const list = setOverwriteBit(start, 'r', 'role', HIGH, 'deny');
    expect(list[0]).toEqual({ target_id: 'r', target_type: 'role', allow: SEND, deny: HIGH });
    expect(bitState(list[0], HIGH)).toBe('deny');
    expect(bitState(list[0], SEND)).toBe('allow');
    expect(bitState(undefined, SEND)).toBe('neutral');
    expect(start[0].allow).toBe(HIGH + SEND);
  });
});
