import { describe, expect, it } from 'vitest';
import { PERMISSIONS } from '../core/permissions/index.ts';
import {
  ADMIN_COLOR,
  getMemberModerationCapabilities,
  getMemberNameColor,
  getMemberRoleBadge,
  MUTED_COLOR,
  NEUTRAL_NAME_COLOR,
  OWNER_COLOR,
  STAFF_COLOR,
  VETERAN_COLOR,
} from './memberRules.ts';

const staff = { ownerId: 'owner', additionalAdmins: ['admin1', 'admin2'] };
const vip = { id: 'r1', name: 'VIP', color: '#ff0000', position: 5 };
const mod = { id: 'r2', name: 'Moderator', color: '#0000ff', position: 3 };
const plain = { id: 'r3', name: 'Artists', color: '#00ff00', position: 2, hoist: true };
const everyone = { id: '@everyone', name: '@everyone', color: '#123456', position: 0 };

describe('member name colour', () => {
  it.each([
    ['the owner', 'owner', [vip], OWNER_COLOR],
    ['an additional admin', 'admin1', [], ADMIN_COLOR],
    ['a special role name below a coloured one', 'u', [vip, mod], STAFF_COLOR],
    ['the highest coloured role', 'u', [plain, vip], '#ff0000'],
    ['"Veteran" by name', 'u', [{ name: ' Server Veteran ', position: 1 }], VETERAN_COLOR],
    ['no role but @everyone', 'u', [everyone], NEUTRAL_NAME_COLOR],
    ['no roles', 'u', undefined, NEUTRAL_NAME_COLOR],
  ])('%s', (_, userId, roles, colour) => {
    expect(getMemberNameColor(userId, roles, staff)).toBe(colour);
  });
});

describe('member role badge', () => {
  it.each([
    ['owner by id', 'owner', [], {}, { kind: 'owner', label: 'Owner', color: OWNER_COLOR }],
    ['owner by flag', 'u', [], { isOwner: true }, { kind: 'owner', label: 'Owner', color: OWNER_COLOR }],
    ['admin', 'admin2', [vip], {}, { kind: 'admin', label: 'Admin', color: ADMIN_COLOR }],
    ['hoisted role first', 'u', [vip, plain], {}, { kind: 'role', label: 'Artists', color: '#00ff00' }],
    ['special colour of the top role', 'u', [mod], {}, { kind: 'role', label: 'Moderator', color: STAFF_COLOR }],
    ['muted without a colour', 'u', [{ name: 'Guest', position: 1 }], {}, { kind: 'role', label: 'Guest', color: MUTED_COLOR }],
    ['nothing for @everyone and blank names', 'u', [everyone, { name: '  ', position: 9 }], {}, null],
  ])('%s', (_, userId, roles, flags, badge) => {
    expect(getMemberRoleBadge(userId, roles, { ...staff, ...flags })).toEqual(badge);
  });
});

describe('moderation capabilities', () => {
  const P = PERMISSIONS;
  const caps = (viewerId: string, permissions: number, targetId: string) =>
    getMemberModerationCapabilities({ id: viewerId, permissions }, { id: targetId }, staff);

  it.each([
    // viewer, permissions, target, kick, ban, nickname, roles, timeout
    ['owner on a member', 'owner', 0, 'u', [true, true, true, true, true]],
    ['owner on an admin', 'owner', 0, 'admin1', [true, true, true, true, false]],
    ['admin on another admin', 'admin1', 0, 'admin2', [false, false, true, true, false]],
    ['admin on the owner', 'admin1', 0, 'owner', [false, false, true, true, false]],
    ['ADMINISTRATOR on a member', 'm', P.ADMINISTRATOR, 'u', [true, true, true, true, true]],
    ['moderator on a member', 'm', P.MODERATE_MEMBERS, 'u', [false, false, false, false, true]],
    ['moderator on the owner', 'm', P.MODERATE_MEMBERS + P.KICK_MEMBERS, 'owner', [false, false, false, false, false]],
    ['moderator on an admin', 'm', P.MODERATE_MEMBERS, 'admin2', [false, false, false, false, false]],
    ['kicker and banner', 'm', P.KICK_MEMBERS + P.BAN_MEMBERS, 'u', [true, true, false, false, false]],
    ['nickname manager on another', 'm', P.MANAGE_NICKNAMES, 'u', [false, false, true, false, false]],
    ['own nickname needs CHANGE_NICKNAME', 'm', P.MANAGE_NICKNAMES, 'm', [false, false, false, false, false]],
    ['own nickname with CHANGE_NICKNAME', 'm', P.CHANGE_NICKNAME, 'm', [false, false, true, false, false]],
    ['nobody moderates themselves', 'owner', 0, 'owner', [false, false, true, true, false]],
    ['a plain member', 'm', 0, 'u', [false, false, false, false, false]],
  ])('%s', (_, viewer, permissions, target, expected) => {
    const answer = caps(viewer, permissions, target);
    expect([answer.canKickThisUser, answer.canBanThisUser, answer.canEditNickname, answer.canManageRoles, answer.canTimeoutThisUser]).toEqual(expected);
  });

  it('gives nothing outside a server', () => {
    expect(Object.values(getMemberModerationCapabilities({ id: 'owner', permissions: 0 }, { id: 'u' }, null))).toEqual([false, false, false, false, false]);
  });
});
