import { describe, expect, it } from 'vitest';
import { PERMISSIONS } from '../../core/permissions/index.ts';
import type { Category, Channel, Role } from '../../core/records/index.ts';
import { screeningRuleLines, showsScreeningGate } from '../../core/screening/index.ts';
import { guideFromAnswer, guideVisible } from '../../core/servers/index.ts';
import { grantedGroups, groupChannels, isDefaultGuideRole, listedRoles } from './browse.ts';

const channel = (id: string, categoryId: string | null, position: number, extra: Partial<Channel> = {}): Channel => ({ id, serverId: 's', name: id, type: 'text', categoryId, position, ...extra });

describe('the channels-and-roles browser', () => {
  const categories: Category[] = [
    { id: 'b', name: 'B', position: 2 },
    { id: 'a', name: 'A', position: 1 },
    { id: 'empty', name: 'Empty', position: 0 },
  ];
  const channels = [channel('two', 'a', 2), channel('one', 'a', 1, { topic: 'Raid plans' }), channel('lobby', 'b', 0), channel('loose', null, 0, { description: 'misc' })];

  it.each([
    ['', [['a', ['one', 'two']], ['b', ['lobby']], [null, ['loose']]]],
    ['  RAID ', [['a', ['one']]]],
    ['misc', [[null, ['loose']]]],
    ['nothing', []],
  ])('groups and filters channels for %j', (query, expected) => {
    expect(groupChannels(channels, categories, query).map((g) => [g.category?.id ?? null, g.channels.map((c) => c.id)])).toEqual(expected);
  });

  it('leaves administrator roles out and knows the default role by any of its marks', () => {
    const roles: Role[] = [
      { id: 'r1', name: 'Mods', permissions: PERMISSIONS.KICK_MEMBERS | PERMISSIONS.SEND_MESSAGES },
      { id: 'r2', name: 'Admins', permissions: PERMISSIONS.ADMINISTRATOR },
      { id: 'x', name: '@Everyone', permissions: 0 },
    ];
    expect(listedRoles(roles, '').map((r) => r.id)).toEqual(['r1', 'x']);
    expect(listedRoles(roles, 'mod').map((r) => r.id)).toEqual(['r1']);
    expect(roles.map(isDefaultGuideRole)).toEqual([false, false, true]);
    expect(isDefaultGuideRole({ id: 'everyone' })).toBe(true);
    expect(isDefaultGuideRole({ id: 'q', is_default: true })).toBe(true);
    expect(grantedGroups(roles[0]!)).toEqual([
      { id: 'membership', keys: ['KICK_MEMBERS'] },
      { id: 'text', keys: ['SEND_MESSAGES'] },
    ]);
    expect(grantedGroups(roles[2]!)).toEqual([]);
  });
});

describe('the guide and the rules gate', () => {
  it.each([
    [true, true, false, true],
    [true, false, false, false],
    [true, false, true, true],
    [false, true, true, false],
  ])('a guide that exists=%s and is enabled=%s is shown to an editor=%s: %s', (exists, enabled, editor, shown) => {
    expect(guideVisible(guideFromAnswer({ exists, enabled }), editor)).toBe(shown);
  });

  it('drops typed numbers and blank lines from the rules', () => {
    expect(screeningRuleLines('1. Be kind\n\n2.   No spam')).toEqual(['Be kind', 'No spam']);
    expect(screeningRuleLines('1.\nBe kind\r\n   \n3.14 is pi')).toEqual(['Be kind', '3.14 is pi']);
  });

  it.each([
    [{ screeningEnabled: true, screeningRules: 'Be kind' }, 'pending_acceptance', true],
    [{ screeningRules: 'Be kind' }, 'pending_approval', true],
    [{ screeningEnabled: false, screeningRules: 'Be kind' }, 'pending_acceptance', false],
    [{ screeningEnabled: true, screeningRules: '  ', screeningTerms: '' }, 'pending_acceptance', false],
    [{ screeningEnabled: true, screeningTerms: 'Terms' }, 'accepted', false],
  ])('the gate for %j and status %s: %s', (server, status, shown) => {
    expect(showsScreeningGate(server, status)).toBe(shown);
  });
});
