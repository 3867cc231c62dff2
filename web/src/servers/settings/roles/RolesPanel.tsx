// The "Roles" tab: the server's roles (highest first) with creating, deleting
// and reordering (drag, or Alt with the arrow keys); the editor of the chosen
// role (name, colour, display options, permissions with presets); the members
// who hold it; and assigning roles to any member.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { GripVertical, Loader2, Plus, Trash2 } from 'lucide-react';
import { useSnapshot } from 'valtio';
import {
  createRole,
  deleteRole,
  fetchMembers,
  fetchRoleMembers,
  fetchRoles,
  isEditableRole,
  moveRole,
  moveRoleRelative,
  PERMISSION_NAMES,
  roleState,
  ROLE_EDITOR_SECTIONS,
  searchServerMembers,
  setMemberRoles,
  sortRoles,
  updateRole,
  type MemberCandidate,
  type PermissionName,
} from '../../../core/permissions/index.ts';
import { logger } from '../../../core/logger.ts';
import type { Role } from '../../../core/records/index.ts';
import { openContextMenu } from '../../../shell/overlays/contextMenu.tsx';
import {
  buttonPrimary,
  buttonSecondary,
  confirmDialog,
  copyToClipboard,
  cx,
  DropSlot,
  fieldHint,
  fieldLabel,
  getDefaultAvatar,
  menuItem,
  showErrorToast,
  showSuccessToast,
  textField,
  Toggle,
  useDeveloperMode,
} from '../../../shell/ui/index.ts';
import { UnsavedChangesBar } from '../UnsavedChangesBar.tsx';
import { applyPreset, hasKey, isDefaultRole, isSystemRole, roleMembersFallback, toggleKey } from './roleEditing.ts';

const log = logger('RolesPanel');
const REFRESH_MS = 15_000;
const PAGE = 20;
const SEARCH_DELAY_MS = 300;
const NEW_ROLE = { name: '', color: '#5865F2', permissions: 0, mentionable: true, hoist: false };

const SECTION_TITLES: Record<string, () => string> = {
  general: () => t`General`,
  membership: () => t`Membership`,
  text: () => t`Text channels`,
  voice: () => t`Voice channels`,
  features: () => t`Threads, tasks and events`,
  advanced: () => t`Advanced`,
};

const DESCRIPTIONS: Partial<Record<PermissionName, () => string>> = {
  MANAGE_CHANNELS: () => t`Create, edit and delete channels. Also deletes others' messages.`,
  MANAGE_ROLES: () => t`Create and edit roles below their own highest role.`,
  MANAGE_EXPRESSIONS: () => t`Add, edit and remove server emoji and stickers.`,
  VIEW_AUDIT_LOG: () => t`See who changed what in the server.`,
  MANAGE_WEBHOOKS: () => t`Create, edit and delete webhooks.`,
  MANAGE_SERVER: () => t`Change the server's name, icon, invite and settings.`,
  CHANGE_NICKNAME: () => t`Change their own nickname in this server.`,
  MANAGE_NICKNAMES: () => t`Change other members' nicknames.`,
  MODERATE_MEMBERS: () => t`Time members out: for a while they can read, but can't chat, react or speak.`,
  READ_MESSAGE_HISTORY: () => t`See messages sent before they opened the channel.`,
  EMBED_LINKS: () => t`Links they post show a preview.`,
  MENTION_EVERYONE: () => t`Use @everyone and @here to notify the whole channel.`,
  MANAGE_MESSAGES: () => t`Delete others' messages and remove reactions.`,
  BYPASS_SLOWMODE: () => t`Not limited by a channel's slowmode.`,
  USE_VOICE_ACTIVITY: () => t`Talk without push-to-talk.`,
  MOVE_MEMBERS: () => t`Move members between voice channels or disconnect them.`,
  ADMINISTRATOR: () => t`Every permission, and channel restrictions don't apply. Give this carefully.`,
};

const memberCount = (role: Role) => Number(role.member_count ?? role.memberCount ?? 0);
const memberId = (member: MemberCandidate) => member.id || member.userId || '';

export interface RolesPanelProps {
  serverId: string;
  isMobile?: boolean;
  onDirtyChange: (dirty: boolean) => void;
  nudge: number;
}

export function RolesPanel({ serverId, isMobile = false, onDirtyChange, nudge }: RolesPanelProps) {
  const { t: tr } = useLingui();
  const developerMode = useDeveloperMode();
  const { rolesByServerId } = useSnapshot(roleState);
  const roles = useMemo(() => sortRoles((rolesByServerId[serverId] ?? []) as Role[]), [rolesByServerId, serverId]);
  const [roleSearch, setRoleSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const [form, setForm] = useState(NEW_ROLE);
  const [createBusy, setCreateBusy] = useState(false);
  const [createError, setCreateError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<Role | null>(null);
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [localNudge, setLocalNudge] = useState(0);
  const [moving, setMoving] = useState(false);
  const [dragged, setDragged] = useState<string | null>(null);
  const [dropAt, setDropAt] = useState<{ id: string; where: 'before' | 'after' } | null>(null);
  const [candidates, setCandidates] = useState<MemberCandidate[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [candidateSearch, setCandidateSearch] = useState('');
  const [loadingCandidates, setLoadingCandidates] = useState(false);
  const [holders, setHolders] = useState<{ members: MemberCandidate[]; total: number }>({ members: [], total: 0 });
  const [holderSearch, setHolderSearch] = useState('');
  const [holdersLoading, setHoldersLoading] = useState(false);
  const [holdersError, setHoldersError] = useState<string | null>(null);
  const [assignee, setAssignee] = useState<MemberCandidate | null>(null);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [assigning, setAssigning] = useState(false);
  const [assignNote, setAssignNote] = useState<{ ok: boolean; text: string } | null>(null);
  const searchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const selected = roles.find((role) => role.id === selectedId) ?? null;
  const editable = roles.filter(isEditableRole);

  useEffect(() => onDirtyChange(dirty), [dirty, onDirtyChange]);
  useEffect(() => () => onDirtyChange(false), [onDirtyChange]);

  // The page's nudge (leaving while dirty) and this panel's own (choosing another role) both light the bar.
  const barNudge = nudge + localNudge;

  /** One page of candidates: the member pages, else the role store's member list; null when both fail. */
  const candidatePage = useCallback(
    async (offset: number, search: string): Promise<{ rows: MemberCandidate[]; more: boolean; total: number } | null> => {
      const answer = await searchServerMembers(serverId, search, Math.floor(offset / PAGE) + 1);
      if (answer.success) return { rows: answer.members, more: answer.hasNext, total: answer.total };
      const fallback = await fetchMembers(serverId, PAGE, offset, search);
      if (fallback.members.length === 0 && fallback.total === 0) return null;
      return {
        rows: fallback.members.map((member) => ({ ...member, customRoles: Array.isArray(member.customRoles) ? (member.customRoles as string[]) : [] })),
        more: fallback.members.length === PAGE,
        total: fallback.total,
      };
    },
    [serverId],
  );

  const loadCandidates = useCallback(
    async (offset: number, search: string, append: boolean): Promise<void> => {
      setLoadingCandidates(true);
      let page = await candidatePage(offset, search);
      if (!page) {
        await new Promise((resolve) => setTimeout(resolve, 1000));
        page = await candidatePage(offset, search);
      }
      setLoadingCandidates(false);
      if (!page) {
        log.warn('Member fetching failed after retry');
        return;
      }
      const { rows, more } = page;
      setCandidates((old) => (append ? [...old, ...rows] : rows));
      setHasMore(more);
    },
    [candidatePage],
  );

  useEffect(() => {
    // Its state changes come after the requests' answers.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void loadCandidates(0, '', false);
    void fetchRoles(serverId);
    const timer = setInterval(() => void fetchRoles(serverId), REFRESH_MS);
    return () => clearInterval(timer);
  }, [serverId, loadCandidates]);

  const loadHolders = useCallback(
    async (role: Role, search: string, refreshing: boolean) => {
      setHoldersLoading(true);
      setHoldersError(null);
      const answer = await fetchRoleMembers(serverId, role.id, { search });
      setHoldersLoading(false);
      if (answer.members.length > 0) {
        setHolders({ members: answer.members as MemberCandidate[], total: answer.total });
        return;
      }
      if (roleState.error) setHoldersError(refreshing ? t`Failed to refresh members` : t`Failed to load members`);
      const derived = roleMembersFallback(role, candidates);
      setHolders({ members: derived, total: derived.length });
    },
    [serverId, candidates],
  );

  useEffect(() => {
    if (!selected) return;
    const timer = setTimeout(() => void loadHolders(selected, holderSearch, false), 0);
    return () => clearTimeout(timer);
    // Reloaded when the role or the search changes, not on every refresh of the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected?.id, holderSearch]);

  const select = (role: Role) => {
    if (role.id === selectedId) return;
    if (dirty) {
      setLocalNudge((n) => n + 1);
      return;
    }
    setSelectedId(role.id);
    setDraft(isSystemRole(role) && !isDefaultRole(role) ? null : { ...role });
    setHolderSearch('');
  };

  const change = (changes: Partial<Role>) => {
    if (!draft) return;
    setDraft({ ...draft, ...changes });
    setDirty(true);
  };

  const reset = () => {
    setDraft(selected ? { ...selected } : null);
    setDirty(false);
  };

  const save = async () => {
    if (!draft || !selected) return;
    setSaving(true);
    const fields: Partial<Role> = isDefaultRole(selected)
      ? { permissions: draft.permissions }
      : { name: (draft.name ?? '').trim(), color: draft.color, permissions: draft.permissions, hoist: draft.hoist, mentionable: draft.mentionable };
    const ok = await updateRole(serverId, selected.id, fields);
    setSaving(false);
    if (!ok) {
      showErrorToast(roleState.error || t`Failed to save`);
      return;
    }
    setDirty(false);
    showSuccessToast(t`Role saved`);
  };

  const create = async () => {
    if (!form.name.trim() || createBusy) return;
    setCreateBusy(true);
    setCreateError(null);
    const ok = await createRole(serverId, { ...form, name: form.name.trim() });
    setCreateBusy(false);
    if (!ok) {
      setCreateError(t`Failed to create the role.`);
      return;
    }
    setForm(NEW_ROLE);
    setCreating(false);
    showSuccessToast(t`Role created`);
  };

  const remove = async (role: Role) => {
    const name = role.name || t`this role`;
    const confirmed = await confirmDialog({
      title: t`Delete Role?`,
      body: t`Are you sure you want to delete the role "${name}"? This action cannot be undone.`,
      confirmLabel: t`Delete`,
      cancelLabel: t`Keep it`,
      destructive: true,
    });
    if (!confirmed) return;
    if ((await deleteRole(serverId, role.id)) && role.id === selectedId) {
      setSelectedId(null);
      setDraft(null);
      setDirty(false);
    }
  };

  const move = async (run: () => Promise<boolean>) => {
    if (moving) return;
    setMoving(true);
    await run();
    setMoving(false);
  };

  const onRowKey = (event: KeyboardEvent, role: Role) => {
    if (!event.altKey || !isEditableRole(role)) return;
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    event.preventDefault();
    void move(() => moveRole(serverId, role.id, event.key === 'ArrowUp' ? 'up' : 'down'));
  };

  const half = (event: DragEvent<HTMLElement>): 'before' | 'after' => {
    const rect = event.currentTarget.getBoundingClientRect();
    return event.clientY < rect.top + rect.height / 2 ? 'before' : 'after';
  };
  const over = (event: DragEvent<HTMLElement>, role: Role, where?: 'before' | 'after') => {
    if (!dragged || !isEditableRole(role) || role.id === dragged) return;
    event.preventDefault();
    setDropAt({ id: role.id, where: where ?? half(event) });
  };
  const drop = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    const source = dragged;
    const target = dropAt;
    setDragged(null);
    setDropAt(null);
    if (source && target) void move(() => moveRoleRelative(serverId, source, target.id, target.where));
  };

  const searchCandidates = (text: string) => {
    setCandidateSearch(text);
    if (searchTimer.current) clearTimeout(searchTimer.current);
    searchTimer.current = setTimeout(() => void loadCandidates(0, text, false), SEARCH_DELAY_MS);
  };

  const pickAssignee = (member: MemberCandidate) => {
    setAssignee(member);
    setChosen(new Set(member.customRoles ?? []));
    setAssignNote(null);
  };

  const assign = async () => {
    if (!assignee) return;
    setAssigning(true);
    let ok = false;
    try {
      ok = await setMemberRoles(serverId, memberId(assignee), [...chosen]);
    } catch {
      ok = false;
    }
    setAssigning(false);
    setAssignNote(ok ? { ok, text: t`Roles updated` } : { ok, text: t`Couldn't update roles. Try again.` });
    setTimeout(() => setAssignNote(null), ok ? 3000 : 5000);
    if (!ok) return;
    void fetchRoles(serverId);
    void loadCandidates(0, candidateSearch, false);
    if (selected) void loadHolders(selected, holderSearch, true);
  };

  const removeHolder = async (member: MemberCandidate) => {
    if (!selected) return;
    if (!Array.isArray(member.customRoles)) {
      showErrorToast(t`Couldn't read this member's roles. Reload and try again.`);
      return;
    }
    const ok = await setMemberRoles(serverId, memberId(member), member.customRoles.filter((id) => id !== selected.id));
    if (!ok) {
      showErrorToast(t`Couldn't remove the role. Try again.`);
      return;
    }
    void loadCandidates(0, candidateSearch, false);
    void loadHolders(selected, holderSearch, true);
  };

  const shownRoles = roleSearch.trim() ? roles.filter((role) => (role.name ?? '').toLowerCase().includes(roleSearch.trim().toLowerCase())) : roles;
  const customRoles = roles.filter((role) => !isSystemRole(role));

  const countText = (role: Role) => {
    if (isDefaultRole(role)) return tr`Default permissions`;
    if (isSystemRole(role)) return tr`System`;
    const n = memberCount(role);
    return tr`${n} members`;
  };

  return (
    <div className={cx('roles', isMobile && 'roles--mobile')} data-testid="roles-panel">
      <aside className="roles__list">
        <div className="roles__list-head">
          <h3>
            <Trans>Roles</Trans> <span className={fieldHint}>{roles.length}</span>
          </h3>
          <button type="button" className={buttonSecondary} aria-label={tr`Create Role`} onClick={() => setCreating(true)}>
            <Plus size={14} aria-hidden="true" />
          </button>
        </div>
        <input className={textField} value={roleSearch} aria-label={tr`Search roles`} placeholder={tr`Search roles...`} onChange={(event) => setRoleSearch(event.target.value)} />
        {creating ? (
          <form
            className="roles__create"
            onSubmit={(event) => {
              event.preventDefault();
              void create();
            }}
          >
            <label className={fieldLabel}>
              <Trans>Color</Trans>
              <input type="color" value={form.color} onChange={(event) => setForm({ ...form, color: event.target.value })} />
            </label>
            <label className={fieldLabel}>
              <Trans>Role name</Trans>
              <input className={textField} autoFocus value={form.name} onChange={(event) => setForm({ ...form, name: event.target.value })} />
            </label>
            <div className="ss-switch">
              <span>
                <Trans>Display separately</Trans>
              </span>
              <Toggle checked={form.hoist} onChange={(hoist) => setForm({ ...form, hoist })} label={tr`Display separately`} />
            </div>
            {createError ? <p role="alert">{createError}</p> : null}
            <div className="roles__create-actions">
              <button type="button" className={buttonSecondary} onClick={() => setCreating(false)}>
                <Trans>Cancel</Trans>
              </button>
              <button type="submit" className={buttonPrimary} disabled={createBusy || !form.name.trim()}>
                {createBusy ? <Trans>Creating...</Trans> : <Trans>Create</Trans>}
              </button>
            </div>
          </form>
        ) : null}
        {!isMobile && editable.length > 1 ? <p className={fieldHint}>{tr`Drag to reorder, or Alt + ↑/↓. Higher roles outrank lower ones.`}</p> : null}
        <ul className="roles__rows">
          {shownRoles.map((role) => {
            const canDrag = isEditableRole(role) && !moving;
            const slot = (where: 'before' | 'after') =>
              dragged && isEditableRole(role) && role.id !== dragged ? (
                <DropSlot rowHeight={52} active={dropAt?.id === role.id && dropAt.where === where} onDragOver={(event) => over(event, role, where)} onDrop={drop} />
              ) : null;
            return (
              <li key={role.id}>
                {slot('before')}
                <div
                  role="button"
                  tabIndex={0}
                  className={cx('roles__row', role.id === selectedId && 'roles__row--on')}
                  data-role-id={role.id}
                  aria-keyshortcuts={isEditableRole(role) ? 'Alt+ArrowUp Alt+ArrowDown' : undefined}
                  draggable={canDrag}
                  onDragStart={(event) => {
                    setDragged(role.id);
                    event.dataTransfer.effectAllowed = 'move';
                    event.dataTransfer.setData('text/plain', '');
                  }}
                  onDragEnd={() => {
                    setDragged(null);
                    setDropAt(null);
                  }}
                  onDragOver={(event) => over(event, role)}
                  onDrop={drop}
                  onClick={() => select(role)}
                  onContextMenu={(event) => {
                    if (!developerMode) return;
                    openContextMenu(event, () => (
                      <button type="button" role="menuitem" className={menuItem} onClick={() => void copyToClipboard(role.id, t`Role ID copied`)}>
                        <Trans>Copy Role ID</Trans>
                      </button>
                    ));
                  }}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter') select(role);
                    onRowKey(event, role);
                  }}
                >
                  <GripVertical size={14} aria-hidden="true" className={cx('roles__grip', !canDrag && 'roles__grip--off')} />
                  <span className="perm__dot" style={{ background: role.color || 'var(--text-muted)' }} />
                  <span className="roles__name">
                    <span>{role.name}</span>
                    <span className={fieldHint}>{countText(role)}</span>
                  </span>
                  {!isSystemRole(role) ? (
                    <button
                      type="button"
                      className="roles__delete"
                      title={tr`Delete role`}
                      aria-label={tr`Delete role ${role.name ?? ''}`}
                      onClick={(event) => {
                        event.stopPropagation();
                        void remove(role);
                      }}
                    >
                      <Trash2 size={14} aria-hidden="true" />
                    </button>
                  ) : null}
                </div>
                {slot('after')}
              </li>
            );
          })}
        </ul>
        {shownRoles.length === 0 ? <p className={fieldHint}>{tr`No roles match.`}</p> : null}
      </aside>
      <section className="roles__editor">
        {!selected ? (
          <div className="perm__none">
            <strong>
              <Trans>Select a role</Trans>
            </strong>
            <p>{tr`Pick a role to edit its name, colour and permissions.`}</p>
          </div>
        ) : !draft ? (
          <div className="perm__none">
            <strong>{selected.name}</strong> <span className={fieldHint}>{tr`System`}</span>
            <p>{tr`System roles cannot be edited.`}</p>
          </div>
        ) : (
          <>
            {isDefaultRole(selected) ? (
              <div>
                <h3>{selected.name}</h3>
                <p className={fieldHint}>{tr`Every member has these. Turning one off takes it from everyone whose roles don't give it back.`}</p>
              </div>
            ) : (
              <>
                <label className={fieldLabel}>
                  <Trans>Name</Trans>
                  <input className={textField} value={draft.name ?? ''} onChange={(event) => change({ name: event.target.value })} />
                </label>
                <label className={fieldLabel}>
                  <Trans>Color</Trans>
                  <span className="roles__color">
                    <span className="perm__dot" style={{ background: draft.color || 'transparent' }} />
                    <span>{draft.color || '—'}</span>
                    <input type="color" value={draft.color || '#5865F2'} onChange={(event) => change({ color: event.target.value })} />
                  </span>
                </label>
                <h4>
                  <Trans>Display</Trans>
                </h4>
                <div className="ss-switch">
                  <div>
                    <strong>
                      <Trans>Display separately</Trans>
                    </strong>
                    <span className={fieldHint}>{tr`Members with this role get their own group in the member list.`}</span>
                  </div>
                  <Toggle checked={draft.hoist === true} onChange={(hoist) => change({ hoist })} label={tr`Display separately`} />
                </div>
                <div className="ss-switch">
                  <div>
                    <strong>
                      <Trans>Mentionable</Trans>
                    </strong>
                    <span className={fieldHint}>{tr`Anyone can @mention this role to notify its members.`}</span>
                  </div>
                  <Toggle checked={draft.mentionable === true} onChange={(mentionable) => change({ mentionable })} label={tr`Mentionable`} />
                </div>
              </>
            )}
            <div className="roles__perm-head">
              <h4>
                <Trans>Permissions</Trans>
              </h4>
              <span className={fieldHint}>
                <Trans>Presets</Trans>
              </span>
              <button type="button" className={buttonSecondary} onClick={() => change({ permissions: applyPreset(draft.permissions, 'viewer') })}>
                <Trans>Viewer</Trans>
              </button>
              <button type="button" className={buttonSecondary} onClick={() => change({ permissions: applyPreset(draft.permissions, 'moderator') })}>
                <Trans>Moderator</Trans>
              </button>
            </div>
            {ROLE_EDITOR_SECTIONS.map((section) => (
              <div key={section.id} className="roles__section">
                <h5>{SECTION_TITLES[section.id]?.() ?? section.id}</h5>
                {section.keys.map((key) => {
                  const label = PERMISSION_NAMES[key] ?? key;
                  return (
                    <div key={key} className="ss-switch" data-permission={key}>
                      <div>
                        <strong>{label}</strong>
                        {DESCRIPTIONS[key] ? <span className={fieldHint}>{DESCRIPTIONS[key]!()}</span> : null}
                      </div>
                      <Toggle checked={hasKey(draft.permissions, key)} onChange={() => change({ permissions: toggleKey(draft.permissions, key) })} label={label} />
                    </div>
                  );
                })}
              </div>
            ))}
            {dirty ? <UnsavedChangesBar onReset={reset} onSave={() => void save()} saving={saving} nudge={barNudge} disabled={!isDefaultRole(selected) && !(draft.name ?? '').trim()} /> : null}
          </>
        )}
        {selected ? (
          <div className="roles__holders">
            <h4>
              <Trans>Members</Trans> <span className={fieldHint}>{holders.total}</span>
            </h4>
            <input className={textField} value={holderSearch} placeholder={tr`Search...`} aria-label={tr`Search members in ${selected.name ?? ''}`} onChange={(event) => setHolderSearch(event.target.value)} />
            {holdersError ? <p role="alert">{holdersError}</p> : null}
            {holdersLoading ? <Loader2 size={16} className="crop-spinner" aria-label={tr`Loading`} /> : null}
            {holders.members.length === 0 && !holdersLoading ? <p className={fieldHint}>{tr`No members in this role`}</p> : null}
            <ul className="roles__people">
              {holders.members.map((member) => (
                <li key={memberId(member)} className="roles__person" data-member-id={memberId(member)}>
                  <img src={member.avatarUrl || getDefaultAvatar(memberId(member))} alt="" width={28} height={28} />
                  <span>{member.name || member.username || tr`Unknown`}</span>
                  <span className={fieldHint}>{member.username}</span>
                  {!isSystemRole(selected) ? (
                    <button type="button" className={buttonSecondary} title={tr`Remove from role`} onClick={() => void removeHolder(member)}>
                      <Trans>Remove</Trans>
                    </button>
                  ) : null}
                </li>
              ))}
            </ul>
          </div>
        ) : null}
        <div className="roles__assign">
          <h4>
            <Trans>Assign Roles to Members</Trans>
          </h4>
          <input className={textField} value={candidateSearch} placeholder={tr`Search members...`} aria-label={tr`Search members`} onChange={(event) => searchCandidates(event.target.value)} />
          <ul className="roles__people">
            {candidates.map((member) => (
              <li key={memberId(member)}>
                <button type="button" className={cx('roles__person', assignee && memberId(assignee) === memberId(member) && 'roles__person--on')} onClick={() => pickAssignee(member)}>
                  <img src={member.avatarUrl || getDefaultAvatar(memberId(member))} alt="" width={28} height={28} />
                  <span>{member.name || member.username || tr`Unknown`}</span>
                  <span className={fieldHint}>@{member.username || 'user'}</span>
                </button>
              </li>
            ))}
          </ul>
          {candidates.length === 0 && !loadingCandidates ? <p className={fieldHint}>{tr`No members found`}</p> : null}
          {loadingCandidates ? <Loader2 size={16} className="crop-spinner" aria-label={tr`Loading`} /> : null}
          {hasMore ? (
            <button type="button" className={buttonSecondary} onClick={() => void loadCandidates(candidates.length, candidateSearch, true)}>
              <Trans>Load more</Trans>
            </button>
          ) : null}
          {assignee ? (
            <div className="roles__assignee" data-testid="role-assignment">
              <strong>{assignee.name || assignee.username || tr`Unknown`}</strong>
              {customRoles.length === 0 ? <p className={fieldHint}>{tr`No custom roles created yet`}</p> : null}
              {customRoles.map((role) => (
                <label key={role.id} className="roles__check">
                  <input
                    type="checkbox"
                    checked={chosen.has(role.id)}
                    onChange={(event) => {
                      const next = new Set(chosen);
                      if (event.target.checked) next.add(role.id);
                      else next.delete(role.id);
                      setChosen(next);
                    }}
                  />
                  <span className="perm__dot" style={{ background: role.color || 'var(--text-muted)' }} />
                  {role.name}
                </label>
              ))}
              <button type="button" className={buttonPrimary} disabled={assigning} onClick={() => void assign()}>
                {assigning ? <Loader2 size={14} className="crop-spinner" aria-hidden="true" /> : null}
                <Trans>Update Roles</Trans>
              </button>
              {assignNote ? <p role={assignNote.ok ? 'status' : 'alert'}>{assignNote.text}</p> : null}
            </div>
          ) : (
            <p className={fieldHint}>{tr`Select a member to assign roles`}</p>
          )}
        </div>
      </section>
    </div>
  );
}
