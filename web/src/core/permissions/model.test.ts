import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { normalizePermissionSeed } from '../records/index.ts';
import {
  ALL_PERMISSIONS,
  applyChannelOverwrites,
  bAndNot,
  bHas,
  bOr,
  channelSupportsPermission,
  computePermissions,
  createPermissionOverride,
  DEFAULT_EVERYONE_PERMS,
  EDITOR_MANAGED_PERMISSIONS,
  getChannelTypePermissions,
  hasPermission,
  PERMISSION_NAMES,
  PERMISSIONS,
  ROLE_EDITOR_PERMISSION_KEYS,
  type PermissionName,
} from './model.ts';

// The table the back end's tests run too, so both sides compute the same.
interface SharedCase {
  name: string;
  seed: string;
  userId: string;
  channelId: string | null;
  permissions: string;
  allowed?: PermissionName[];
  denied?: PermissionName[];
}
const shared = JSON.parse(readFileSync(`${process.cwd()}/../backend/tests/fixtures/permission-cases.json`, 'utf8')) as {
  seeds: Record<string, Record<string, unknown> & { members: Record<string, string[]> }>;
  cases: SharedCase[];
};

function seedFor(name: string, userId: string) {
  const { members, ...seed } = shared.seeds[name];
  return normalizePermissionSeed({ ...seed, myRoleIds: members[userId] ?? [] });
}

describe('the shared permission table', () => {
  it.each(shared.cases)('$name', (item) => {
    const set = computePermissions(seedFor(item.seed, item.userId), item.userId, item.channelId);
    expect(String(set)).toBe(item.permissions);
    for (const name of item.allowed ?? []) expect(hasPermission(set, PERMISSIONS[name]), `${name} allowed`).toBe(true);
    for (const name of item.denied ?? []) expect(hasPermission(set, PERMISSIONS[name]), `${name} denied`).toBe(false);
  });
});

describe('the permission model', () => {
  it('has 42 named bits below 48, with the fixed constants', () => {
    expect(Object.keys(PERMISSIONS)).toHaveLength(42);
    expect(Object.values(PERMISSIONS).every((value) => value < 2 ** 48)).toBe(true);
    expect(ALL_PERMISSIONS).toBe(281474976710655);
    expect(DEFAULT_EVERYONE_PERMS).toBe(70525563138817);
    expect(ROLE_EDITOR_PERMISSION_KEYS).toHaveLength(33);
    expect(bHas(EDITOR_MANAGED_PERMISSIONS, PERMISSIONS.READ_TASKS)).toBe(false);
    expect(PERMISSION_NAMES.MODERATE_MEMBERS).toBe('Timeout Members');
    expect(PERMISSION_NAMES[PERMISSIONS.PIN_MESSAGES]).toBe('Pin Messages');
  });

  it('reads sets given as decimal texts like numbers, above 2^32 included', () => {
    const high = PERMISSIONS.PIN_MESSAGES + PERMISSIONS.CREATE_TASKS;
    expect(bOr(String(PERMISSIONS.PIN_MESSAGES), PERMISSIONS.CREATE_TASKS)).toBe(high);
    expect(bAndNot(String(high), String(PERMISSIONS.CREATE_TASKS))).toBe(PERMISSIONS.PIN_MESSAGES);
    expect(hasPermission(String(high), PERMISSIONS.CREATE_TASKS)).toBe(true);
    expect(bOr('not a number', 3)).toBe(3);
  });

  it.each([
    ['MANAGE_CHANNELS grants pinning without the bit', PERMISSIONS.MANAGE_CHANNELS, 'PIN_MESSAGES', true],
    ['MANAGE_CHANNELS grants moving members', PERMISSIONS.MANAGE_CHANNELS, 'MOVE_MEMBERS', true],
    ['MANAGE_CHANNELS does not grant creating threads', PERMISSIONS.MANAGE_CHANNELS, 'CREATE_THREADS', false],
    ['reading threads is viewing the channel', PERMISSIONS.VIEW_CHANNELS, 'READ_THREADS', true],
    ['the READ_THREADS bit alone does not let one read threads', PERMISSIONS.READ_THREADS, 'READ_THREADS', false],
    ['managing tasks is managing the channel', PERMISSIONS.MANAGE_CHANNELS, 'MANAGE_TASKS', true],
    ['ADMINISTRATOR grants anything', PERMISSIONS.ADMINISTRATOR, 'BAN_MEMBERS', true],
    ['anything else is checked as itself', PERMISSIONS.SEND_MESSAGES, 'ATTACH_FILES', false],
  ] as const)('hasPermission: %s', (_name, set, permission, expected) => {
    expect(hasPermission(set, PERMISSIONS[permission])).toBe(expected);
  });

  it('applies an allow and a deny of the same bit from two roles as allowed, and the member overwrite last', () => {
    const overwrites = [
      { type: 'role', targetId: 'a', allow: PERMISSIONS.SPEAK, deny: 0 },
      { type: 'role', targetId: 'b', allow: 0, deny: PERMISSIONS.SPEAK },
      { type: 'user', targetId: 'u1', allow: 0, deny: PERMISSIONS.CONNECT },
    ];
    const result = applyChannelOverwrites(PERMISSIONS.CONNECT, 'u1', ['a', 'b', '@everyone'], overwrites);
    expect(result).toBe(PERMISSIONS.SPEAK);
  });

  it('gives the owner everything in a channel whose overwrites deny everything', () => {
    const seed = normalizePermissionSeed({
      ownerId: 'boss',
      channelOverwrites: { c1: [{ type: 'member', targetId: 'boss', allow: 0, deny: ALL_PERMISSIONS }] },
    });
    expect(computePermissions(seed, 'boss', 'c1')).toBe(ALL_PERMISSIONS);
  });

  it('offers per channel type the editor entries, each key once for a category', () => {
    const keys = (type: string) => getChannelTypePermissions(type).map((item) => item.key);
    expect(keys('TEXT').slice(0, 3)).toEqual(['VIEW_CHANNELS', 'MANAGE_CHANNELS', 'SEND_MESSAGES']);
    expect(getChannelTypePermissions('threads').find((item) => item.key === 'SEND_MESSAGES')?.label).toBe('Reply to Posts');
    expect(keys('voice')).toContain('CREATE_EVENTS');
    const category = keys('category');
    expect(new Set(category).size).toBe(category.length);
    expect(category).toEqual(expect.arrayContaining(['PIN_MESSAGES', 'MOVE_MEMBERS', 'CREATE_THREADS', 'CREATE_TASKS', 'CREATE_EVENTS']));
  });

  it('says which permissions mean something in a channel type', () => {
    expect(channelSupportsPermission('tasks', PERMISSIONS.KICK_MEMBERS)).toBe(true);
    expect(channelSupportsPermission('threads', PERMISSIONS.READ_MESSAGE_HISTORY)).toBe(false);
    expect(channelSupportsPermission('video', PERMISSIONS.SCREEN_SHARE)).toBe(true);
    expect(channelSupportsPermission('voice', PERMISSIONS.SCREEN_SHARE)).toBe(false);
  });

  it('builds a REST overwrite from lists', () => {
    expect(createPermissionOverride('r1', 'role', [PERMISSIONS.SPEAK, PERMISSIONS.CONNECT], [PERMISSIONS.SEND_MESSAGES])).toEqual({
      target_id: 'r1',
      target_type: 'role',
      allow: PERMISSIONS.SPEAK + PERMISSIONS.CONNECT,
      deny: PERMISSIONS.SEND_MESSAGES,
    });
  });
});
