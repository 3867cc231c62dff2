import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import { PERMISSIONS } from './model.ts';
import { fetchRoleMembers, fetchRoles, moveRole, moveRoleRelative, roleState } from './roleStore.ts';
import {
  checkPermission,
  getChannelPermissions,
  getUserPermissions,
  outranksMember,
  permissionState,
  resetPermissionStore,
  setPermissionSeeds,
  setRoleChannelPermissions,
} from './store.ts';

beforeEach(async () => {
  resetPermissionStore();
  roleState.rolesByServerId = {};
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await signInAs('me');
});

afterEach(() => vi.unstubAllGlobals());

describe('the permission store', () => {
  it('answers nothing for a server without a seed', () => {
    expect(getUserPermissions('nope')).toBe(0);
    expect(checkPermission('nope', PERMISSIONS.VIEW_CHANNELS)).toBe(false);
  });

  it('bumps the version and keeps other servers when seeds arrive', () => {
    setPermissionSeeds({ s1: { ownerId: 'me' } });
    const version = permissionState._permCacheVersion;
    setPermissionSeeds({ s2: { ownerId: 'other', channelOverwrites: { c1: [{ type: 'user', targetId: 'me', allow: 0, deny: 1 }] } } });
    expect(permissionState._permCacheVersion).toBeGreaterThan(version);
    expect(Object.keys(permissionState.permissionSeeds)).toEqual(['s1', 's2']);
    expect(checkPermission('s2', PERMISSIONS.VIEW_CHANNELS)).toBe(true);
    expect(checkPermission('s2', PERMISSIONS.VIEW_CHANNELS, 'c1')).toBe(false);
  });

  const roles = [
    { id: '@everyone', position: 0, isDefault: true },
    { id: 'high', position: 3 },
    { id: 'low', position: 1 },
  ];
  it.each([
    ['the owner outranks everyone', { ownerId: 'me', myRoleIds: [] }, 'them', ['high'], true],
    ['nobody outranks the owner', { ownerId: 'them', myRoleIds: ['high'] }, 'them', [], false],
    ['an additional admin outranks role holders', { ownerId: 'x', additionalAdmins: ['me'] }, 'them', ['high'], true],
    ['a higher role outranks a lower one', { ownerId: 'x', myRoleIds: ['high'] }, 'them', ['low'], true],
    ['equal roles do not outrank', { ownerId: 'x', myRoleIds: ['low'] }, 'them', ['low'], false],
    ['the base role counts for nothing', { ownerId: 'x', myRoleIds: ['@everyone'] }, 'them', ['gone'], false],
    ['oneself is always in reach', { ownerId: 'x', myRoleIds: [] }, 'me', ['high'], true],
  ])('outranksMember: %s', (_name, seed, target, targetRoles, expected) => {
    setPermissionSeeds({ s1: { roles, ...seed } });
    expect(outranksMember('s1', target, targetRoles)).toBe(expected);
  });

  it('sends a role overwrite to the encoded path and stores a refusal', async () => {
    const requests = installFetch((request) =>
      request.method === 'PUT' ? json({ success: true }) : json({ message: 'Channel not found' }, 404),
    );
    expect(await setRoleChannelPermissions('c/1', '@everyone', [PERMISSIONS.SPEAK], [PERMISSIONS.PIN_MESSAGES])).toBe(true);
    expect(requests[0].url).toMatch(/\/channels\/c%2F1\/permissions\/role\/%40everyone$/);
    expect(requests[0].body).toEqual({ allow: String(PERMISSIONS.SPEAK), deny: String(PERMISSIONS.PIN_MESSAGES) });
    expect(await getChannelPermissions('c1')).toEqual([]);
    expect(permissionState.error).toBe('Channel not found');
  });
});

describe('the role store', () => {
  const list = [
    { id: 'server_owner', name: 'Owner', is_system: true, position: 99 },
    { id: 'a', name: 'A', position: 3 },
    { id: 'b', name: 'B', position: 2 },
    { id: 'c', name: 'C', position: 1 },
    { id: '@everyone', name: '@everyone', is_default: true, position: 0 },
  ];

  it('replaces the stored list only when it changed', async () => {
    installFetch(() => json({ roles: list }));
    await fetchRoles('s1');
    const stored = roleState.rolesByServerId.s1;
    await fetchRoles('s1');
    expect(roleState.rolesByServerId.s1).toBe(stored);
  });

  it('refuses to move the top role up, and sends nothing', async () => {
    const requests = installFetch(() => json({}));
    roleState.rolesByServerId.s1 = list;
    expect(await moveRole('s1', 'a', 'up')).toBe(false);
    expect(await moveRole('s1', '@everyone', 'down')).toBe(false);
    expect(requests).toHaveLength(0);
  });

  it('sends only the positions that change, and restores the order when saving fails', async () => {
    const requests = installFetch(() => json({ message: 'Nope' }, 403));
    roleState.rolesByServerId.s1 = list;
    expect(await moveRoleRelative('s1', 'c', 'a', 'before')).toBe(false);
    expect(requests[0].body).toEqual({
      positions: [
        { roleId: 'c', position: 3 },
        { roleId: 'a', position: 2 },
        { roleId: 'b', position: 1 },
      ],
    });
    expect(roleState.rolesByServerId.s1).toEqual(list);
    expect(roleState.error).toBe('Nope');
  });

  it('asks for the members of the base role as "everyone"', async () => {
    const requests = installFetch(() => json({ total: 1, members: [{ id: 'u1' }] }));
    expect(await fetchRoleMembers('s1', '@everyone', { search: '' })).toEqual({ total: 1, members: [{ id: 'u1' }] });
    const url = new URL(requests[0].url);
    expect(url.pathname).toMatch(/\/servers\/s1\/roles\/everyone\/members$/);
    expect([...url.searchParams.keys()]).toEqual(['limit', 'offset', 't']);
  });
});
