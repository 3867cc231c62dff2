// The permission editor of one channel or category: pick a role or a member on
// the left, set each permission to allow, inherit or deny on the right, and
// save the whole list at once. Rows the user does not hold here are locked.
// Saving stays off until the stored list has loaded: after a failed load the
// empty list on screen would erase the stored overwrites.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Loader2 } from 'lucide-react';
import { useSnapshot } from 'valtio';
import {
  bitState,
  canManageChannels,
  fetchRoles,
  getChannelTypePermissions,
  hasPermission,
  loadCategoryOverwrites,
  loadChannelOverwrites,
  PERMISSION_NAMES,
  PERMISSIONS,
  permissionState,
  roleState,
  saveCategoryOverwrites,
  searchServerMembers,
  setOverwriteBit,
  sortRoles,
  syncChannelWithCategory,
  updateChannelPermissions,
  type BitState,
  type MemberCandidate,
  type OverwriteEntry,
  type OverwriteTargetType,
} from '../../../core/permissions/index.ts';
import type { Category, Channel, Role } from '../../../core/records/index.ts';
import { buttonPrimary, buttonSecondary, cx, getDefaultAvatar, Modal, showErrorToast, showSuccessToast, textField } from '../../../shell/ui/index.ts';

const SEARCH_DELAY_MS = 300;
const NO_ROLE_COLOR = 'var(--text-muted)';

export interface ChannelPermissionsModalProps {
  isOpen: boolean;
  onClose: () => void;
  serverId: string;
  channel?: Channel | null;
  category?: Category | null;
}

interface Selection {
  id: string;
  type: OverwriteTargetType;
  name: string;
}

export function ChannelPermissionsModal({ isOpen, onClose, serverId, channel = null, category = null }: ChannelPermissionsModalProps) {
  const { t } = useLingui();
  const isCategory = !channel && !!category;
  const targetId = channel?.id ?? category?.id ?? '';
  const [overrides, setOverrides] = useState<OverwriteEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [sync, setSync] = useState<{ categoryName: string; synced: boolean } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<OverwriteTargetType>('role');
  const [selected, setSelected] = useState<Selection | null>(null);
  const [search, setSearch] = useState('');
  const [members, setMembers] = useState<MemberCandidate[]>([]);
  const [canManage] = useState(() => {
    try {
      return canManageChannels(serverId, isCategory ? undefined : targetId);
    } catch {
      return false;
    }
  });
  const [saving, setSaving] = useState(false);
  const [syncing, setSyncing] = useState(false);
  const searchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const { rolesByServerId } = useSnapshot(roleState);
  const { bulkPermissionCache } = useSnapshot(permissionState);
  const roles = useMemo(() => sortRoles((rolesByServerId[serverId] ?? []) as Role[]).filter((role) => role.id !== 'server_owner' && role.id !== 'additional_admin'), [rolesByServerId, serverId]);

  const fetchOverwrites = async () => {
    if (isCategory) {
      const answer = await loadCategoryOverwrites(serverId, targetId);
      if (answer.success) {
        setOverrides(answer.overrides);
        setLoaded(true);
      } else {
        setOverrides([]);
        setError(t`Failed to load category permissions`);
      }
      return;
    }
    const answer = await loadChannelOverwrites(targetId);
    if (answer.success) {
      setOverrides(answer.overrides);
      setSync(answer.categoryId ? { categoryName: answer.categoryName, synced: answer.synced } : null);
      setLoaded(true);
    } else {
      setOverrides([]);
      setSync(null);
      setError(t`Failed to load channel permissions`);
    }
  };

  const runSearch = async (text: string) => {
    const answer = await searchServerMembers(serverId, text);
    setMembers(answer.success ? answer.members : []);
  };

  const reload = () => {
    setError(null);
    setLoaded(false);
    void fetchOverwrites();
  };

  // Each opening mounts the editor afresh: load the list, the roles and the first members.
  useEffect(() => {
    if (!isOpen || !targetId) return;
    // Its state changes come after the request's answer, not in the effect itself.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void fetchOverwrites();
    void fetchRoles(serverId).catch(() => undefined);
    void runSearch('');
    // Loaded once per opening and target.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, serverId, targetId]);

  useEffect(() => () => {
    if (searchTimer.current) clearTimeout(searchTimer.current);
  }, []);

  const effective = useMemo(() => {
    const entry = bulkPermissionCache[serverId];
    if (!entry) return null;
    if (isCategory) return entry.data.permissions.server;
    return entry.data.permissions.channels[targetId]?.permissions ?? entry.data.permissions.server;
  }, [bulkPermissionCache, serverId, targetId, isCategory]);
  const rows = getChannelTypePermissions(isCategory ? 'category' : (channel?.type ?? 'text').toLowerCase());
  const rowEditable = (bit: number) => effective === null || hasPermission(effective, bit);

  const onSearch = (text: string) => {
    setSearch(text);
    if (searchTimer.current) clearTimeout(searchTimer.current);
    searchTimer.current = setTimeout(() => void runSearch(text), SEARCH_DELAY_MS);
  };

  const change = (bit: number, state: BitState) => {
    if (!selected) return;
    setOverrides((list) => setOverwriteBit(list, selected.id, selected.type, bit, state));
  };

  const doSync = async () => {
    if (!channel || syncing) return;
    setSyncing(true);
    const answer = await syncChannelWithCategory(channel.id);
    setSyncing(false);
    if (answer.success) {
      showSuccessToast(t`Synced with the category`);
      reload();
    } else showErrorToast(answer.error || t`Couldn't sync with the category`);
  };

  const save = async () => {
    if (!canManage || !loaded || saving) return;
    setSaving(true);
    try {
      if (isCategory) {
        const answer = await saveCategoryOverwrites(serverId, targetId, overrides);
        if (answer.success) {
          showSuccessToast(t`Category permissions saved`);
          onClose();
        } else {
          permissionState.error = answer.error;
          setError(answer.error || t`Failed to update channel permissions`);
          showErrorToast(answer.error || t`Failed to update channel permissions`);
        }
        return;
      }
      if (await updateChannelPermissions(targetId, overrides)) {
        showSuccessToast(t`Channel permissions saved`);
        onClose();
      } else {
        const message = permissionState.error || t`Failed to update channel permissions`;
        setError(message);
        showErrorToast(message);
      }
    } catch {
      showErrorToast(t`Failed to update channel permissions`);
    } finally {
      setSaving(false);
    }
  };

  const has = (id: string, type: OverwriteTargetType) => overrides.some((item) => item.target_id === id && item.target_type === type);
  const current = selected ? overrides.find((item) => item.target_id === selected.id && item.target_type === selected.type) : undefined;
  const title = isCategory ? t`Category permissions` : t`Channel permissions`;
  const subtitle = isCategory ? category!.name : `#${channel?.name ?? ''}`;
  const stateLabels: [BitState, string][] = [
    ['allow', t`Allow`],
    ['neutral', t`Inherit`],
    ['deny', t`Deny`],
  ];

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="xl"
      dismissable={!saving}
      title={title}
      subtitle={subtitle}
      footer={
        <>
          <span className="perm-footer__error" role={error ? 'alert' : undefined}>
            {error ?? (!canManage ? t`You can't change permissions in this channel.` : null)}
          </span>
          <button type="button" className={buttonSecondary} onClick={onClose} disabled={saving}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} onClick={() => void save()} disabled={!canManage || saving || !loaded}>
            {saving ? <Loader2 size={14} className="crop-spinner" aria-hidden="true" /> : null}
            {saving ? <Trans>Saving…</Trans> : <Trans>Save changes</Trans>}
          </button>
        </>
      }
    >
      <div className="perm" data-testid="channel-permissions">
        <div className="perm__side">
          <div role="tablist" aria-label={t`Roles or members`} className="perm__tabs">
            <button type="button" role="tab" aria-selected={tab === 'role'} className={cx('perm__tab', tab === 'role' && 'perm__tab--on')} onClick={() => setTab('role')}>
              <Trans>Roles</Trans>
            </button>
            <button type="button" role="tab" aria-selected={tab === 'user'} className={cx('perm__tab', tab === 'user' && 'perm__tab--on')} onClick={() => setTab('user')}>
              <Trans>Members</Trans>
            </button>
          </div>
          {tab === 'user' ? <input className={textField} value={search} placeholder={t`Search members`} aria-label={t`Search members`} onChange={(event) => onSearch(event.target.value)} /> : null}
          <ul className="perm__targets">
            {tab === 'role'
              ? roles.map((role) => (
                  <li key={role.id}>
                    <button
                      type="button"
                      className={cx('perm__target', selected?.id === role.id && selected.type === 'role' && 'perm__target--on')}
                      onClick={() => setSelected({ id: role.id, type: 'role', name: role.name ?? '' })}
                    >
                      <span className="perm__dot" style={{ background: role.color || NO_ROLE_COLOR }} />
                      <span>{role.name}</span>
                      {has(role.id, 'role') ? <span className="perm__has" role="img" aria-label={t`Has overrides`} /> : null}
                    </button>
                  </li>
                ))
              : members.map((member) => {
                  const id = member.id || member.userId || '';
                  const name = member.name || member.username || t`Unknown`;
                  return (
                    <li key={id}>
                      <button type="button" className={cx('perm__target', selected?.id === id && selected.type === 'user' && 'perm__target--on')} onClick={() => setSelected({ id, type: 'user', name })}>
                        <img className="perm__avatar" src={member.avatarUrl || getDefaultAvatar(id)} alt="" />
                        <span>{name}</span>
                        {has(id, 'user') ? <span className="perm__has" role="img" aria-label={t`Has overrides`} /> : null}
                      </button>
                    </li>
                  );
                })}
          </ul>
          {tab === 'role' && roles.length === 0 ? <p className="perm__empty">{t`No roles yet.`}</p> : null}
          {tab === 'user' && members.length === 0 ? <p className="perm__empty">{search ? t`No members match that.` : t`No members.`}</p> : null}
        </div>
        <div className="perm__main">
          {sync ? (
            <div className="perm__sync">
              <span>{sync.synced ? t`Synced with ${sync.categoryName}` : t`Not synced with ${sync.categoryName}`}</span>
              {!sync.synced && canManage ? (
                <button type="button" className={buttonSecondary} onClick={() => void doSync()} disabled={syncing}>
                  {syncing ? <Trans>Syncing…</Trans> : <Trans>Sync now</Trans>}
                </button>
              ) : null}
            </div>
          ) : null}
          {selected ? (
            <>
              <div className="perm__head">
                <strong>{selected.name || t`Unknown`}</strong>
                <span>{selected.type === 'role' ? t`Role override` : t`Member override`}</span>
              </div>
              {rows.map((row) => {
                const bit = PERMISSIONS[row.key];
                const editable = rowEditable(bit);
                const state = bitState(current, bit);
                const name = PERMISSION_NAMES[row.key] ?? row.key;
                return (
                  <div key={row.key} className="perm__row" data-permission={row.key}>
                    <div className="perm__label">
                      <strong>{row.label}</strong>
                      <span>{editable ? name : t`You don't have this permission here, so you can't change it.`}</span>
                    </div>
                    <div role="radiogroup" aria-label={row.label} className="perm__states">
                      {stateLabels.map(([value, label]) => (
                        <button
                          key={value}
                          type="button"
                          role="radio"
                          aria-checked={state === value}
                          className={cx('perm__state', `perm__state--${value}`, state === value && 'perm__state--on')}
                          disabled={!canManage || !editable}
                          onClick={() => change(bit, value)}
                        >
                          {label}
                        </button>
                      ))}
                    </div>
                  </div>
                );
              })}
            </>
          ) : (
            <div className="perm__none">
              <strong>
                <Trans>Pick a role or a member.</Trans>
              </strong>
              <p>{isCategory ? t`Channels synced with this category get these too.` : t`Overrides you set here apply only in this channel.`}</p>
            </div>
          )}
        </div>
      </div>
    </Modal>
  );
}
