// The server settings' navigation: the rights read from the user's
// server-level permission set, the tabs in their groups with the right that
// shows each, limited mode (only the notifications), the first tab, and the
// search of the navigation.
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';
import { hasPermission, PERMISSIONS, type PermissionSet } from '../../core/permissions/index.ts';

export interface SettingsRights {
  canKick: boolean;
  canBan: boolean;
  canManageRoles: boolean;
  canManageServer: boolean;
  canManageChannels: boolean;
  canModerate: boolean;
  canManageNicknames: boolean;
  canManageExpressions: boolean;
  canViewAuditLog: boolean;
  canManageWebhooks: boolean;
  isAdmin: boolean;
  isOwner: boolean;
}

/** The rights from the server-level set; `manageServerHook` is the MANAGE_SERVER hook's own answer. */
export function settingsRights(set: PermissionSet, isOwner: boolean, manageServerHook = false): SettingsRights {
  const can = (bit: number) => hasPermission(set, bit);
  return {
    canKick: can(PERMISSIONS.KICK_MEMBERS),
    canBan: can(PERMISSIONS.BAN_MEMBERS),
    canManageRoles: can(PERMISSIONS.MANAGE_ROLES),
    canManageServer: can(PERMISSIONS.MANAGE_SERVER) || manageServerHook,
    canManageChannels: can(PERMISSIONS.MANAGE_CHANNELS),
    canModerate: can(PERMISSIONS.MODERATE_MEMBERS),
    canManageNicknames: can(PERMISSIONS.MANAGE_NICKNAMES),
    canManageExpressions: can(PERMISSIONS.MANAGE_EXPRESSIONS),
    canViewAuditLog: can(PERMISSIONS.VIEW_AUDIT_LOG),
    canManageWebhooks: can(PERMISSIONS.MANAGE_WEBHOOKS),
    isAdmin: can(PERMISSIONS.ADMINISTRATOR),
    isOwner,
  };
}

export function isLimitedMode(r: SettingsRights): boolean {
  return !(
    r.canManageServer ||
    r.canKick ||
    r.canBan ||
    r.canManageRoles ||
    r.canModerate ||
    r.canManageNicknames ||
    r.canManageExpressions ||
    r.canViewAuditLog ||
    r.canManageWebhooks
  );
}

export type GroupId = 'server' | 'people' | 'moderation' | 'apps' | 'you';

export interface TabDef {
  id: string;
  group: GroupId;
  nav: MessageDescriptor;
  title?: MessageDescriptor;
  lead: MessageDescriptor;
  shown: (r: SettingsRights, server: { screeningRequireApproval?: unknown }) => boolean;
}

const peopleRight = (r: SettingsRights) => r.canKick || r.canBan || r.canModerate || r.canManageNicknames;

export const SETTINGS_TABS: readonly TabDef[] = [
  { id: 'general', group: 'server', nav: msg`Overview`, lead: msg`Your server's name, picture and banner, and how people find it.`, shown: (r) => r.canManageServer },
  { id: 'customization', group: 'server', nav: msg`Customization`, lead: msg`Customize your server's appearance and colors`, shown: (r) => r.canManageServer },
  { id: 'visibility', group: 'server', nav: msg`Public Page`, lead: msg`Let people preview this server before they join.`, shown: (r) => r.canManageServer },
  { id: 'emoji', group: 'server', nav: msg`Emoji`, lead: msg`Upload and manage custom emoji for your server`, shown: (r) => r.canManageExpressions },
  { id: 'stickers', group: 'server', nav: msg`Stickers / GIFs`, lead: msg`Upload and manage custom stickers and GIFs for your server`, shown: (r) => r.canManageExpressions },
  // Shown with the right to manage the server: a member who may only read the audit log sees no "Server" group.
  { id: 'tags', group: 'server', nav: msg`Tags`, title: msg`Server Tags`, lead: msg`Create badge tags that members can display`, shown: (r) => r.canManageServer },
  { id: 'members', group: 'people', nav: msg`Members`, lead: msg`View and manage your server members`, shown: peopleRight },
  { id: 'roles', group: 'people', nav: msg`Roles`, lead: msg`Create and configure roles for your server`, shown: (r) => r.canManageRoles },
  {
    id: 'pending',
    group: 'people',
    nav: msg`Pending`,
    title: msg`Pending Approval`,
    lead: msg`Review and approve members awaiting access`,
    shown: (r, server) => r.canKick && server.screeningRequireApproval === true,
  },
  { id: 'banned', group: 'people', nav: msg`Bans`, lead: msg`View and manage banned users`, shown: (r) => r.canBan },
  { id: 'invites', group: 'people', nav: msg`Invites`, lead: msg`Create and manage server invitation links`, shown: (r) => r.canManageServer },
  { id: 'rules', group: 'moderation', nav: msg`Rules & Screening`, lead: msg`Configure server rules and member screening`, shown: (r) => r.canManageServer },
  { id: 'moderation', group: 'moderation', nav: msg`Moderation`, lead: msg`Set verification levels and content filters`, shown: (r) => r.canManageServer },
  { id: 'automod', group: 'moderation', nav: msg`Automod`, lead: msg`Configure automatic moderation rules`, shown: (r) => r.canManageServer },
  { id: 'reports', group: 'moderation', nav: msg`Reports`, lead: msg`Review and manage user and message reports`, shown: (r) => r.canManageServer },
  { id: 'audit-log', group: 'moderation', nav: msg`Audit Log`, lead: msg`View server activity and admin actions`, shown: (r) => r.canViewAuditLog },
  { id: 'bots', group: 'apps', nav: msg`Bots`, lead: msg`Add and manage bots for your server`, shown: (r) => r.canManageServer },
  { id: 'webhooks', group: 'apps', nav: msg`Webhooks`, lead: msg`Create webhooks to send automated messages`, shown: (r) => r.canManageWebhooks },
  { id: 'notifications', group: 'you', nav: msg`Notifications`, lead: msg`Manage notification preferences for this server`, shown: () => true },
];

export const TAB_IDS = new Set(SETTINGS_TABS.map((tab) => tab.id));

/** The tabs the user sees, in navigation order; limited mode keeps only the last group. */
export function visibleTabs(r: SettingsRights, server: { screeningRequireApproval?: unknown }): TabDef[] {
  const limited = isLimitedMode(r);
  return SETTINGS_TABS.filter((tab) => (limited ? tab.group === 'you' : tab.shown(r, server)));
}

/** The visible tabs grouped, in order, dropping groups without tabs. */
export function groupTabs(tabs: readonly TabDef[]): { group: GroupId; tabs: TabDef[] }[] {
  const out: { group: GroupId; tabs: TabDef[] }[] = [];
  for (const tab of tabs) {
    const last = out[out.length - 1];
    if (last && last.group === tab.group) last.tabs.push(tab);
    else out.push({ group: tab.group, tabs: [tab] });
  }
  return out;
}

const FALLBACK_ORDER: [string, (r: SettingsRights) => boolean][] = [
  ['general', (r) => r.canManageServer],
  ['members', peopleRight],
  ['roles', (r) => r.canManageRoles],
  ['emoji', (r) => r.canManageExpressions],
  ['audit-log', (r) => r.canViewAuditLog],
  ['webhooks', (r) => r.canManageWebhooks],
  ['notifications', () => true],
];

/**
 * The tab opened first: "notifications" in limited mode; else the requested tab (the `tab` query,
 * or the path's "rules" or "visibility") when the user may see it; else the first the rights allow.
 */
export function initialTab(r: SettingsRights, server: { screeningRequireApproval?: unknown }, requested: string | null): string {
  if (isLimitedMode(r)) return 'notifications';
  const visible = new Set(visibleTabs(r, server).map((tab) => tab.id));
  if (requested && visible.has(requested)) return requested;
  return FALLBACK_ORDER.find(([id, allowed]) => allowed(r) && visible.has(id))?.[0] ?? 'notifications';
}
