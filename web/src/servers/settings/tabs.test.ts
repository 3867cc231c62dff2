import { describe, expect, it } from 'vitest';
import { ALL_PERMISSIONS, PERMISSIONS } from '../../core/permissions/index.ts';
import { groupTabs, initialTab, isLimitedMode, settingsRights, visibleTabs } from './tabs.ts';

const set = (...names: (keyof typeof PERMISSIONS)[]) => names.reduce((bits, name) => bits + PERMISSIONS[name], 0);
const ids = (bits: number, server = {}) => visibleTabs(settingsRights(bits, false), server).map((tab) => tab.id);

describe('settings tabs by rights', () => {
  it.each([
    ['only VIEW_AUDIT_LOG', set('VIEW_AUDIT_LOG'), ['audit-log', 'notifications'], [['moderation', ['audit-log']], ['you', ['notifications']]]],
    ['no managing right (limited mode)', set('VIEW_CHANNELS', 'SEND_MESSAGES'), ['notifications'], [['you', ['notifications']]]],
    ['MANAGE_ROLES', set('MANAGE_ROLES'), ['roles', 'notifications'], [['people', ['roles']], ['you', ['notifications']]]],
    ['BAN_MEMBERS', set('BAN_MEMBERS'), ['members', 'banned', 'notifications'], [['people', ['members', 'banned']], ['you', ['notifications']]]],
    ['MANAGE_WEBHOOKS', set('MANAGE_WEBHOOKS'), ['webhooks', 'notifications'], [['apps', ['webhooks']], ['you', ['notifications']]]],
  ] as const)('%s', (_label, bits, tabs, groups) => {
    const visible = visibleTabs(settingsRights(bits, false), {});
    expect(visible.map((tab) => tab.id)).toEqual(tabs);
    expect(groupTabs(visible).map((group) => [group.group, group.tabs.map((tab) => tab.id)])).toEqual(groups);
  });

  it('shows Tags only with the right to manage the server, and Pending only with approval required', () => {
    expect(ids(set('MANAGE_SERVER'))).toContain('tags');
    expect(ids(set('VIEW_AUDIT_LOG'))).not.toContain('tags');
    expect(ids(set('KICK_MEMBERS'))).not.toContain('pending');
    expect(ids(set('KICK_MEMBERS'), { screeningRequireApproval: true })).toContain('pending');
    expect(ids(ALL_PERMISSIONS)).toHaveLength(18);
  });

  it('the MANAGE_SERVER hook counts as the right', () => {
    expect(settingsRights(0, false, true).canManageServer).toBe(true);
    expect(isLimitedMode(settingsRights(0, false, true))).toBe(false);
  });
});

describe('first tab', () => {
  it.each([
    ['only VIEW_AUDIT_LOG', set('VIEW_AUDIT_LOG'), null, 'audit-log'],
    ['roles asked without MANAGE_ROLES', set('MANAGE_SERVER'), 'roles', 'general'],
    ['roles asked with MANAGE_ROLES', set('MANAGE_ROLES'), 'roles', 'roles'],
    ['an unknown tab', set('MANAGE_SERVER'), 'nope', 'general'],
    ['limited mode whatever is asked', set('SEND_MESSAGES'), 'general', 'notifications'],
    ['members before roles', set('KICK_MEMBERS', 'MANAGE_ROLES'), null, 'members'],
    ['webhooks alone', set('MANAGE_WEBHOOKS'), null, 'webhooks'],
    ['the rules path', set('MANAGE_SERVER'), 'rules', 'rules'],
  ] as const)('%s', (_label, bits, requested, expected) => {
    expect(initialTab(settingsRights(bits, false), {}, requested)).toBe(expected);
  });
});
