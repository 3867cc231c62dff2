import { describe, expect, it } from 'vitest';
import { PERMISSIONS, type MemberCandidate } from '../../../core/permissions/index.ts';
import { applyPreset, hasKey, roleMembersFallback, toggleKey } from './roleEditing.ts';

// A bit outside the editor's sections (USE_EXTERNAL_EMOJIS) survives presets.
const OUTSIDE = PERMISSIONS.USE_EXTERNAL_EMOJIS;

describe('role permissions', () => {
  it.each([
    ['Moderator over ADMINISTRATOR', PERMISSIONS.ADMINISTRATOR + OUTSIDE, 'moderator', PERMISSIONS.VIEW_CHANNELS + PERMISSIONS.READ_MESSAGE_HISTORY + PERMISSIONS.MANAGE_CHANNELS + OUTSIDE],
    ['Viewer over Moderator', PERMISSIONS.VIEW_CHANNELS + PERMISSIONS.MANAGE_CHANNELS, 'viewer', PERMISSIONS.VIEW_CHANNELS + PERMISSIONS.READ_MESSAGE_HISTORY],
    ['Viewer over nothing', 0, 'viewer', PERMISSIONS.VIEW_CHANNELS + PERMISSIONS.READ_MESSAGE_HISTORY],
  ] as const)('%s', (_label, before, preset, after) => {
    expect(applyPreset(before, preset)).toBe(after);
  });

  it('flips one key, exactly at high bits', () => {
    const on = toggleKey(0, 'PIN_MESSAGES');
    expect(on).toBe(PERMISSIONS.PIN_MESSAGES);
    expect(hasKey(on, 'PIN_MESSAGES')).toBe(true);
    expect(toggleKey(on + PERMISSIONS.SEND_MESSAGES, 'PIN_MESSAGES')).toBe(PERMISSIONS.SEND_MESSAGES);
  });
});

describe('role members when the back end lists none', () => {
  const members: MemberCandidate[] = [
    { id: 'o', isOwner: true, customRoles: [] },
    { id: 'a', isAdmin: true, customRoles: [] },
    { id: 'b', customRoles: ['r1'] },
    { id: 'c', customRoles: ['r2'] },
  ];
  it.each([
    ['the default role', { id: '@everyone', name: '@everyone', is_default: true }, ['o', 'a', 'b', 'c']],
    ['the owner row', { id: 'server_owner', name: 'Server Owner', is_system: true }, ['o']],
    ['the admin row', { id: 'additional_admin', name: 'Server Admin', is_system: true }, ['o', 'a']],
    ['an editable "Badminton"', { id: 'r1', name: 'Badminton' }, ['b']],
    ['an editable "Admin team"', { id: 'r2', name: 'Admin team' }, ['c']],
    ['an editable "Owners club" nobody holds', { id: 'r9', name: 'Owners club' }, []],
  ] as const)('%s', (_label, role, ids) => {
    expect(roleMembersFallback(role, members).map((member) => member.id).sort()).toEqual([...ids].sort());
  });
});
