// The card a name, avatar or mention opens: who the user is here, what the
// viewer shares with them, a quick message, and the menu of friendship,
// nickname, server-avatar, tag and moderation actions. A floating card on
// wide layouts, a bottom sheet on narrow ones.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Check, MoreHorizontal, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { apiErrorMessage } from '../core/backend/index.ts';
import { authState } from '../core/auth/index.ts';
import { dmPath } from '../core/dms/index.ts';
import {
  acceptFriendRequest,
  blockUser,
  cancelFriendRequest,
  friendState,
  getMutualFriends,
  getMutualServers,
  rejectFriendRequest,
  removeFriend,
  sendFriendRequest,
  unblockUser,
  type FriendResult,
} from '../core/friends/index.ts';
import {
  banUserFromServer,
  clearMemberAvatar,
  getMemberTimeout,
  kickMember,
  NICKNAME_MAX_LENGTH,
  removeMemberTimeout,
  updateFriendNickname,
  updateMemberNickname,
} from '../core/members/index.ts';
import { fetchRoles, getUserPermissions, isEditableRole, outranksMember, permissionState, setMemberRoles } from '../core/permissions/index.ts';
import { fetchUserProfile, getUserNote, invalidateProfile, saveUserNote, type UserProfile } from '../core/profiles/index.ts';
import type { Server } from '../core/records/index.ts';
import { usePresenceStore } from '../core/people/index.ts';
import { setDraftText } from '../messaging/composer/index.ts';
import { clearMemberTag, fetchTagDefinitions, serverTagState, setMemberTag } from '../serverTags/index.ts';
import {
  bannerColor,
  copyToClipboard,
  nameHue,
  resolveStatus,
  showConfirm,
  showErrorToast,
  showPrompt,
  showSuccessToast,
  useDeveloperMode,
  UserAvatar,
} from '../shell/ui/index.ts';
import { useMediaQuery } from '../shell/layout/useMediaQuery.ts';
import { getMemberModerationCapabilities, getMemberRoleBadge, NO_CAPABILITIES, roleNameColor, type ModerationCapabilities } from './memberRules.ts';
import { birthdayText, cardPlacement, chooseServerAvatar, type CardPosition } from './cardRules.ts';
import {
  ActivityBlock,
  AvatarDecoration,
  currentActivity,
  ProfileEffect,
  RecentActivityList,
  recentActivitiesOf,
  SocialLinkList,
  socialLinksOf,
} from './profileDetails.tsx';
import { ReportUserModal } from './ReportUserModal.tsx';
import { TimeoutMemberDialog } from './TimeoutMemberDialog.tsx';
import './profileCard.css';

export interface CardUser {
  id: string;
  name?: string | null;
  username?: string | null;
  avatarUrl?: string | null;
  nickname?: string | null;
  isBot?: boolean;
  [field: string]: unknown;
}

export interface UserProfileCardProps {
  user: CardUser;
  isCreator?: boolean;
  isModerator?: boolean;
  position?: CardPosition | null;
  onClose: () => void;
  onMessageClick?: (userId: string) => void;
  onViewProfile?: (user: { id: string; username?: string | null }) => void;
  currentServer?: Server | null;
  onReport?: (user: CardUser) => void;
}

type Json = Record<string, unknown>;
const text = (value: unknown): string | undefined => (typeof value === 'string' && value.trim() !== '' ? value : undefined);
const CARD_WIDTH = 352;

/** The short month and year of a date ("Mar 2024"). */
function monthYear(value: unknown): string | null {
  const at = typeof value === 'string' || typeof value === 'number' ? new Date(value) : null;
  if (!at || Number.isNaN(at.getTime())) return null;
  return at.toLocaleDateString(undefined, { month: 'short', year: 'numeric' });
}

function lastSeenLine(value: unknown, now = Date.now()): string | null {
  const at = typeof value === 'string' ? Date.parse(value) : NaN;
  if (Number.isNaN(at)) return null;
  const age = now - at;
  if (age < 60_000) return t`Last seen just now`;
  const diffMinutes = Math.floor(age / 60_000);
  if (age < 3_600_000) return t`Last seen ${diffMinutes}m ago`;
  const diffHours = Math.floor(age / 3_600_000);
  if (age < 86_400_000) return t`Last seen ${diffHours}h ago`;
  const diffDays = Math.floor(age / 86_400_000);
  if (age < 7 * 86_400_000) return t`Last seen ${diffDays}d ago`;
  const day = new Date(at).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  return t`Last seen ${day}`;
}

function thrownText(error: unknown, fallback: string): string {
  return apiErrorMessage(error, error instanceof Error && error.message && !/^HTTP \d{3}$/.test(error.message) ? error.message : fallback);
}

export function UserProfileCard({ user, position, onClose, onMessageClick, onViewProfile, currentServer = null, onReport }: UserProfileCardProps) {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const narrow = useMediaQuery('(max-width: 767.98px)');
  const developerMode = useDeveloperMode();
  const me = useSnapshot(authState).user;
  const myId = me?.$id || me?.id || '';
  const userId = user.id;
  const self = userId === myId;
  const serverId = currentServer?.id ?? null;
  const friends = useSnapshot(friendState);
  const presence = usePresenceStore((state) => state.presenceMap[userId]);
  const seeds = useSnapshot(permissionState).permissionSeeds;
  const seed = serverId ? seeds[serverId] : undefined;
  const tagDefinitions = useSnapshot(serverTagState).definitions[serverId ?? ''] ?? [];

  const [profile, setProfile] = useState<UserProfile | null>(null);
  const [edits, setEdits] = useState<Partial<UserProfile>>({});
  const [mutualFriends, setMutualFriends] = useState<number | null>(null);
  const [mutualServers, setMutualServers] = useState<number | null>(null);
  const [timeoutUntil, setTimeoutUntil] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [rolesMenu, setRolesMenu] = useState<{ id: string; name?: string; color?: string | null; position?: number }[] | null>(null);
  const [tagMenuOpen, setTagMenuOpen] = useState(false);
  const [editingNickname, setEditingNickname] = useState<string | null>(null);
  const [dialog, setDialog] = useState<'timeout' | 'report' | null>(null);
  const [quick, setQuick] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<string | null>(() => getUserNote(user.id) || null);
  const cardRef = useRef<HTMLDivElement>(null);
  const fileInputId = useId();

  const shown = { ...user, ...(profile ?? {}), ...edits } as CardUser & Partial<UserProfile>;
  const displayName = text(shown.nickname) ?? text(shown.name) ?? text(shown.username) ?? tr`User`;
  const userName = text(shown.name) ?? text(shown.username) ?? tr`User`;
  const status = resolveStatus(presence ?? null, shown as never);

  // --- the viewer's standing -------------------------------------------------------------
  const targetRoleIds = useMemo(() => {
    const roles = Array.isArray(shown.roles) ? (shown.roles as unknown[]) : [];
    return roles.map((role) => (typeof role === 'string' ? role : text((role as Json)?.id))).filter((id): id is string => !!id);
  }, [shown.roles]);
  const capabilities: ModerationCapabilities = useMemo(() => {
    if (!serverId || !seed || !myId) return NO_CAPABILITIES;
    const answer = getMemberModerationCapabilities({ id: myId, permissions: getUserPermissions(serverId) }, { id: userId }, seed);
    if (self || outranksMember(serverId, userId, targetRoleIds)) return answer;
    return NO_CAPABILITIES;
  }, [serverId, seed, myId, userId, self, targetRoleIds]);
  const isFriend = friends.friends.some((friend) => (friend.otherUserId || friend.friendId) === userId);
  const sentRequest = friends.sentRequests.some((request) => request.receiverId === userId);
  const theyAsked = friends.pendingRequests.some((request) => request.senderId === userId);
  const blocked = friends.blockedUsers.some((row) => row.id === userId && !row.blockedBy) || friends.blockedUsers.some((row) => row.blockedBy === myId && (row.userId === userId || row.friendId === userId));

  // --- loading -----------------------------------------------------------------------------
  useEffect(() => {
    let alive = true;
    fetchUserProfile(userId, serverId)
      .then((value) => alive && setProfile(value))
      .catch(() => {});
    if (serverId) void fetchTagDefinitions(serverId).catch(() => {});
    if (!self) {
      void getMutualFriends(userId).then((answer) => alive && answer.success && setMutualFriends(answer.data.length));
      void getMutualServers(userId).then((answer) => alive && answer.success && setMutualServers(answer.data.length));
    }
    return () => {
      alive = false;
    };
  }, [userId, serverId, self]);
  useEffect(() => {
    if (!serverId || !capabilities.canTimeoutThisUser) return;
    let alive = true;
    getMemberTimeout(serverId, userId)
      .then((until) => alive && setTimeoutUntil(until))
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [serverId, userId, capabilities.canTimeoutThisUser]);

  // --- placement and closing -------------------------------------------------------------
  // Placed on the element itself: a re-placement needs no render.
  const place = useCallback(() => {
    const card = cardRef.current;
    if (!card || narrow) return;
    const { left, top } = cardPlacement(position ?? null, { width: CARD_WIDTH, height: card.offsetHeight }, { width: window.innerWidth, height: window.innerHeight });
    card.style.left = `${left}px`;
    card.style.top = `${top}px`;
    card.style.visibility = 'visible';
  }, [narrow, position]);
  useLayoutEffect(() => {
    place();
    const card = cardRef.current;
    const observer = typeof ResizeObserver !== 'undefined' && card ? new ResizeObserver(() => place()) : null;
    if (card) observer?.observe(card);
    window.addEventListener('resize', place);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', place);
    };
  }, [place]);

  const blockingOpen = menuOpen || !!dialog || !!rolesMenu || tagMenuOpen;
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (!target || cardRef.current?.contains(target)) return;
      if (target.closest('[role="dialog"], [role="alertdialog"], [role="menu"], [role="alert"], .Toastify, [data-toast]')) return;
      if (dialog) return;
      onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      if (blockingOpen || document.querySelector('[role="alertdialog"], [aria-modal="true"]')) return;
      const field = event.target as HTMLElement | null;
      if (field?.closest?.('[data-handles-escape]')) return;
      onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose, blockingOpen, dialog]);

  // --- actions -----------------------------------------------------------------------------
  const dropCachedProfile = () => {
    if (serverId) invalidateProfile(userId, serverId);
  };

  const friendAction = async (action: () => Promise<FriendResult>, done: string) => {
    setBusy(true);
    try {
      const result = await action();
      if (result.success) showSuccessToast(done);
      else showErrorToast(('error' in result && result.error) || t`Action failed`);
    } catch (error) {
      showErrorToast(thrownText(error, t`Action failed. Try again.`));
    } finally {
      setBusy(false);
    }
  };

  const openConversation = () => {
    if (onMessageClick) onMessageClick(userId);
    else navigate(dmPath({ id: userId, username: text(shown.username) }));
    onClose();
  };
  const submitQuick = () => {
    const value = quick.trim();
    if (value) setDraftText(userId, quick);
    openConversation();
  };

  const viewProfile = () => {
    if (onViewProfile) onViewProfile({ id: userId, username: text(shown.username) });
    else navigate(`/profile/${encodeURIComponent(text(shown.username) ?? userId)}`);
    onClose();
  };

  const saveNickname = async (value: string) => {
    if (!serverId) return;
    const nickname = value.trim();
    try {
      await updateMemberNickname(serverId, userId, nickname);
      dropCachedProfile();
      setEdits((current) => ({ ...current, nickname }));
      showSuccessToast(nickname ? t`Nickname updated` : t`Nickname cleared`);
      setEditingNickname(null);
    } catch (error) {
      showErrorToast(thrownText(error, t`Failed to update nickname`));
    }
  };
  const clearNickname = async () => {
    if (!serverId) return;
    try {
      await updateMemberNickname(serverId, userId, '');
      dropCachedProfile();
      setEdits((current) => ({ ...current, nickname: '' }));
      showSuccessToast(t`Nickname cleared`);
    } catch {
      showErrorToast(t`Failed to clear nickname`);
    }
  };

  const editFriendNickname = async () => {
    const value = await showPrompt({
      title: t`Nickname`,
      label: t`What you call them`,
      hint: t`Leave it empty to go back to their username. Only you see this.`,
      confirmLabel: t`Save`,
      maxLength: NICKNAME_MAX_LENGTH,
      allowEmpty: true,
    });
    if (value === null) return;
    try {
      await updateFriendNickname(userId, value);
      showSuccessToast(value ? t`Friend nickname updated` : t`Friend nickname cleared`);
    } catch {
      showErrorToast(t`Failed to update nickname`);
    }
  };

  const onAvatarChosen = async (file: File | undefined) => {
    if (!file || !serverId) return;
    const outcome = await chooseServerAvatar(serverId, file);
    if (outcome.url) {
      dropCachedProfile();
      setEdits((current) => ({ ...current, serverAvatar: outcome.url! }));
      showSuccessToast(t`Server avatar updated`);
    } else showErrorToast(outcome.error!);
  };
  const removeServerAvatar = async () => {
    if (!serverId) return;
    try {
      await clearMemberAvatar(serverId, userId);
      dropCachedProfile();
      setEdits((current) => ({ ...current, serverAvatar: '' }));
      showSuccessToast(t`Server avatar cleared`);
    } catch {
      showErrorToast(t`Failed to clear avatar`);
    }
  };

  const chooseTag = async (tagId: string, name: string) => {
    if (!serverId) return;
    setTagMenuOpen(false);
    try {
      await setMemberTag(serverId, userId, tagId);
      setEdits((current) => ({ ...current, serverTag: name, serverTagId: tagId }));
      showSuccessToast(t`Tag set to ${name}`);
    } catch {
      showErrorToast(t`Failed to set tag`);
    }
  };
  const removeTag = async () => {
    if (!serverId) return;
    try {
      await clearMemberTag(serverId, userId);
      setEdits((current) => ({ ...current, serverTag: '', serverTagId: '' }));
      showSuccessToast(t`Server tag cleared`);
    } catch {
      showErrorToast(t`Failed to clear server tag`);
    }
  };

  const liftTimeout = async () => {
    if (!serverId) return;
    try {
      await removeMemberTimeout(serverId, userId);
      setTimeoutUntil(null);
      showSuccessToast(t`${userName}'s timeout was removed`);
    } catch (error) {
      showErrorToast(apiErrorMessage(error, t`Couldn't remove the timeout. Try again.`));
    }
  };

  const kick = async () => {
    if (!serverId) return;
    const answer = await showConfirm(t`Remove Member`, t`Are you sure you want to kick ${userName} from the server?`, t`Remove`);
    if (!answer.isConfirmed) return;
    const result = await kickMember(serverId, userId).catch(() => ({ success: false }));
    if (result.success) {
      showSuccessToast(t`${userName} has been kicked from the server`);
      onClose();
    } else showErrorToast(t`Failed to kick user`);
  };
  const ban = async () => {
    if (!serverId) return;
    const answer = await showConfirm(
      t`Ban Member`,
      t`Are you sure you want to ban ${userName} from the server? This will permanently prevent them from rejoining.`,
      t`Ban`,
    );
    if (!answer.isConfirmed) return;
    try {
      await banUserFromServer(serverId, userId);
      showSuccessToast(t`${userName} has been banned from the server`);
      onClose();
    } catch {
      showErrorToast(t`Failed to ban user`);
    }
  };
  const unfriend = async () => {
    const answer = await showConfirm(t`Remove Friend`, t`Are you sure you want to remove ${userName} from your friends?`, t`Remove`);
    if (!answer.isConfirmed) return;
    const result = await removeFriend(userId);
    if (result.success) showSuccessToast(t`${userName} removed from friends`);
    else showErrorToast(t`Failed to remove friend`);
  };
  const block = async () => {
    const answer = await showConfirm(
      t`Block User`,
      t`Are you sure you want to block ${userName}? They won't be able to message you or see your online status.`,
      t`Block`,
    );
    if (!answer.isConfirmed) return;
    const result = await blockUser(userId);
    if (result.success) showSuccessToast(t`${userName} blocked`);
    else showErrorToast(t`Failed to block user`);
  };

  const openRoles = async () => {
    if (!serverId) return;
    try {
      const roles = await fetchRoles(serverId);
      const top = seed?.ownerId === myId || seed?.additionalAdmins.includes(myId) ? Infinity : highestPosition(seed?.myRoleIds ?? [], roles);
      setRolesMenu(
        roles
          .filter((role) => isEditableRole({ id: role.id, is_default: Boolean(role.is_default ?? role.isDefault) }) && !role.is_system && (role.position ?? 0) < top)
          .map((role) => ({ id: role.id, name: role.name, color: role.color, position: role.position })),
      );
    } catch {
      showErrorToast(t`Couldn't update their roles. Try again.`);
    }
  };
  const toggleRole = async (roleId: string) => {
    if (!serverId || !rolesMenu) return;
    try {
      invalidateProfile(userId, serverId);
      const fresh = await fetchUserProfile(userId, serverId);
      const current = (Array.isArray(fresh.roles) ? fresh.roles : []).map((role) => (typeof role === 'string' ? role : text((role as Json)?.id))).filter((id): id is string => !!id);
      const assignable = new Set(rolesMenu.map((role) => role.id));
      const next = current.includes(roleId) ? current.filter((id) => id !== roleId) : [...current, roleId];
      const saved = await setMemberRoles(serverId, userId, next.filter((id) => assignable.has(id) || current.includes(id)));
      if (!saved) throw new Error('not saved');
      setEdits((edit) => ({ ...edit, roles: next }));
    } catch {
      showErrorToast(t`Couldn't update their roles. Try again.`);
    }
  };

  // --- the menu ------------------------------------------------------------------------------
  const nickname = text(shown.nickname);
  const hasServerAvatar = !!text(shown.serverAvatar);
  const hasTag = !!text(shown.serverTag);
  // The back end answers only a running time-out, and a new one ends in the future.
  const timedOut = !!timeoutUntil;
  const menu: { key: string; label: string; run: () => void; danger?: boolean }[][] = [
    [
      ...(!self ? [{ key: 'note', label: note ? tr`Edit note` : tr`Add note`, run: () => void editNote() }] : []),
      ...(serverId && capabilities.canEditNickname
        ? [{ key: 'nick', label: self ? tr`Change my nickname` : tr`Change nickname`, run: () => setEditingNickname(nickname ?? '') }]
        : []),
      ...(serverId && capabilities.canEditNickname && nickname ? [{ key: 'nick-clear', label: tr`Remove nickname`, run: () => void clearNickname() }] : []),
      ...(!serverId && isFriend ? [{ key: 'friend-nick', label: tr`Edit friend nickname`, run: () => void editFriendNickname() }] : []),
      ...(serverId && self
        ? [{ key: 'avatar', label: hasServerAvatar ? tr`Change server avatar` : tr`Set a server avatar`, run: () => document.getElementById(fileInputId)?.click() }]
        : []),
      ...(serverId && self && hasServerAvatar ? [{ key: 'avatar-clear', label: tr`Remove server avatar`, run: () => void removeServerAvatar() }] : []),
      ...(serverId && self && tagDefinitions.length > 0
        ? [{ key: 'tag', label: hasTag ? tr`Change server tag` : tr`Pick a server tag`, run: () => setTagMenuOpen(true) }]
        : []),
      ...(serverId && self && hasTag ? [{ key: 'tag-clear', label: tr`Remove server tag`, run: () => void removeTag() }] : []),
    ],
    [
      { key: 'profile', label: tr`View full profile`, run: viewProfile },
      { key: 'copy', label: tr`Copy User ID`, run: () => void copyToClipboard(userId, t`User ID copied`) },
    ],
    [
      ...(isFriend ? [{ key: 'unfriend', label: tr`Remove friend`, run: () => void unfriend(), danger: true }] : []),
      ...(!self
        ? [
            blocked
              ? { key: 'unblock', label: tr`Unblock`, run: () => void friendAction(() => unblockUser(userId), t`User unblocked`) }
              : { key: 'block', label: tr`Block`, run: () => void block(), danger: true },
          ]
        : []),
    ],
    [
      ...(capabilities.canTimeoutThisUser
        ? [timedOut ? { key: 'untimeout', label: tr`Remove timeout`, run: () => void liftTimeout() } : { key: 'timeout', label: tr`Time out`, run: () => setDialog('timeout'), danger: true }]
        : []),
      ...(capabilities.canKickThisUser ? [{ key: 'kick', label: tr`Kick from server`, run: () => void kick(), danger: true }] : []),
      ...(capabilities.canBanThisUser ? [{ key: 'ban', label: tr`Ban from server`, run: () => void ban(), danger: true }] : []),
      ...(!self && onReport
        ? [
            {
              key: 'report',
              label: tr`Report`,
              run: () => {
                onReport(user);
                onClose();
              },
              danger: true,
            },
          ]
        : []),
    ],
  ].filter((group) => group.length > 0);

  async function editNote() {
    const value = await showPrompt({ title: note ? t`Edit note` : t`Add note`, initialValue: note ?? '', allowEmpty: true, maxLength: 500, confirmLabel: t`Save` });
    if (value === null || value === (note ?? '')) return;
    try {
      await saveUserNote(userId, value);
      setNote(value);
    } catch {
      showErrorToast(t`Action failed. Try again.`);
    }
  }

  // --- drawing -------------------------------------------------------------------------------
  const banner = text(shown.bannerUrl);
  const gradient = text(shown.primaryColor) && text(shown.secondaryColor) ? `linear-gradient(135deg, ${shown.primaryColor}, ${shown.secondaryColor})` : null;
  const bannerStyle: CSSProperties = banner
    ? { backgroundImage: `url("${banner.replace(/"/g, '%22')}")`, backgroundSize: 'cover', backgroundPosition: 'center' }
    : { background: gradient ?? bannerColor(nameHue(userId || displayName)) };
  const secondary = [nickname && text(shown.name) !== nickname ? text(shown.name) : null, text(shown.username) ? `@${shown.username}` : null, text(shown.pronouns)]
    .filter(Boolean)
    .join(' · ');
  const staff = { ownerId: seed?.ownerId, additionalAdmins: seed?.additionalAdmins ?? [] };
  const memberRoles = (seed?.roles ?? []).filter((role) => targetRoleIds.includes(role.id) && !role.isDefault);
  const badge = serverId ? getMemberRoleBadge(userId, memberRoles, { ...staff, ownerLabel: tr`Owner`, adminLabel: tr`Admin` }) : null;
  const since = monthYear(shown.registered ?? shown.createdAt);
  const hereSince = serverId ? monthYear(shown.joinedAt) : null;
  const birthday = birthdayText(text(shown.birthday));
  const activity = currentActivity(presence as Record<string, unknown> | undefined, shown as Record<string, unknown>);
  const recent = recentActivitiesOf(shown.recentActivities);
  const links = socialLinksOf(shown.socialLinks);
  const offline = status === 'offline';
  const lastSeen = offline ? lastSeenLine(shown.lastSeen) : null;

  const body: ReactNode[] = [];
  if (theyAsked && !self)
    body.push(
      <div key="request" className="pc-request">
        <span>
          <Trans>Sent you a friend request</Trans>
        </span>
        <button type="button" className="pc-button pc-button--primary" disabled={busy} onClick={() => void friendAction(() => acceptFriendRequest(userId), t`Friend request accepted`)}>
          <Trans>Accept</Trans>
        </button>
        <button type="button" className="pc-button" disabled={busy} onClick={() => void friendAction(() => rejectFriendRequest(userId), t`Friend request rejected`)}>
          <Trans>Ignore</Trans>
        </button>
      </div>,
    );
  if (shown.isBot) body.push(<span key="bot" className="pc-chip">BOT</span>);
  if (shown.isBanned)
    body.push(
      <p key="banned" className="pc-banned">
        <Trans>This account was banned from Velmor.</Trans>
      </p>,
    );
  if (activity) body.push(<ActivityBlock key="activity" activity={activity} className="pc-section profile-activity" />);
  if (text(shown.bio)) body.push(<p key="bio" className="pc-bio">{shown.bio}</p>);
  if (serverId && (memberRoles.length > 0 || badge || capabilities.canManageRoles))
    body.push(
      <section key="roles" className="pc-section">
        <h3>
          <Trans>Roles</Trans>
        </h3>
        <div className="pc-roles" data-testid="card-roles">
          {badge && badge.kind !== 'role' ? (
            <span className="pc-role" style={{ color: badge.color }}>
              {badge.label}
            </span>
          ) : null}
          {memberRoles.map((role) => (
            <span key={role.id} className="pc-role" style={{ color: roleNameColor(role.name) ?? role.color ?? undefined }}>
              {role.name}
            </span>
          ))}
          {capabilities.canManageRoles ? (
            <button type="button" className="pc-role pc-role--add" onClick={() => void openRoles()}>
              <Trans>Add or remove roles</Trans>
            </button>
          ) : null}
        </div>
        {rolesMenu ? (
          <div className="pc-menu pc-menu--inline" role="menu">
            {rolesMenu.length === 0 ? (
              <p className="pc-muted">
                <Trans>This server has no roles to give.</Trans>
              </p>
            ) : (
              rolesMenu.map((role) => (
                <button key={role.id} type="button" role="menuitemcheckbox" aria-checked={targetRoleIds.includes(role.id)} className="pc-menu__item" onClick={() => void toggleRole(role.id)}>
                  <span style={{ color: role.color ?? undefined }}>{role.name}</span>
                  {targetRoleIds.includes(role.id) ? <Check size={14} aria-hidden="true" /> : null}
                </button>
              ))
            )}
            <button type="button" className="pc-menu__item" onClick={() => setRolesMenu(null)}>
              <Trans>Close</Trans>
            </button>
          </div>
        ) : null}
      </section>,
    );
  if (serverId && hasTag)
    body.push(
      <span key="tag" className="pc-chip" style={{ color: text(shown.serverTagColor) }}>
        {text(shown.serverTagEmoji) ? `${shown.serverTagEmoji} ` : ''}
        {shown.serverTag}
      </span>,
    );
  if (since || hereSince)
    body.push(
      <div key="dates" className="pc-dates">
        {since ? <span>{tr`On Velmor since ${since}`}</span> : null}
        {hereSince ? <span>{tr`Here since ${hereSince}`}</span> : null}
      </div>,
    );
  if (birthday) body.push(<div key="birthday" className="pc-line" data-testid="card-birthday">{birthday}</div>);
  if (recent.length > 0) body.push(<RecentActivityList key="recent" entries={recent} />);
  if (links.length > 0) body.push(<SocialLinkList key="links" links={links} />);
  if (developerMode)
    body.push(
      <button key="id" type="button" className="pc-id" title={tr`Click to copy`} onClick={() => void copyToClipboard(userId, t`User ID copied`)}>
        {userId}
      </button>,
    );
  if (!self && note)
    body.push(
      <section key="note" className="pc-section">
        <h3>
          <Trans>Your note</Trans>
        </h3>
        <p className="pc-muted" title={tr`Only you can see this`}>
          {note}
        </p>
      </section>,
    );
  if (!self && (mutualFriends || mutualServers))
    body.push(
      <div key="mutual" className="pc-line">
        {mutualFriends ? <span>{mutualFriends === 1 ? tr`1 mutual friend` : tr`${mutualFriends} mutual friends`}</span> : null}
        {mutualServers ? <span>{mutualServers === 1 ? tr`1 server` : tr`${mutualServers} servers`}</span> : null}
      </div>,
    );
  if (lastSeen) body.push(<div key="seen" className="pc-muted">{lastSeen}</div>);

  const card = (
    <div
      ref={cardRef}
      className={narrow ? 'pc-card pc-card--sheet' : 'pc-card'}
      style={narrow ? undefined : { width: CARD_WIDTH, visibility: 'hidden' }}
      role="dialog"
      aria-label={displayName}
      data-testid="profile-card"
      onContextMenu={(event) => {
        event.preventDefault();
        void copyToClipboard(userId, t`User ID copied`);
      }}
    >
      <div className="pc-top">
        <div className="pc-banner" style={bannerStyle} />
        <ProfileEffect url={shown.profileEffectUrl} opacity={shown.profileEffectOpacity} />
        <div className="pc-head">
          <div className="pc-avatar">
            <UserAvatar user={{ ...shown, avatarUrl: text(shown.serverAvatar) ?? shown.avatarUrl ?? undefined }} userId={userId} size="xl" showStatus />
            <AvatarDecoration url={shown.avatarDecorationUrl} size={88} />
          </div>
          <div className="pc-head__actions">
            {!self && !isFriend && !blocked ? (
              sentRequest ? (
                <button type="button" className="pc-button" disabled={busy} onClick={() => void friendAction(() => cancelFriendRequest(userId), t`Friend request canceled`)}>
                  <Trans>Cancel friend request</Trans>
                </button>
              ) : (
                <button
                  type="button"
                  className="pc-button pc-button--primary"
                  disabled={busy}
                  onClick={() =>
                    void friendAction(
                      () => sendFriendRequest(userId, '', { name: text(shown.name) ?? '', username: text(shown.username) ?? '', avatarUrl: text(shown.avatarUrl) ?? '' }),
                      t`Friend request sent`,
                    )
                  }
                >
                  <Trans>Add Friend</Trans>
                </button>
              )
            ) : null}
            <button type="button" className="pc-icon" aria-label={tr`More options`} title={tr`More`} aria-haspopup="menu" aria-expanded={menuOpen} onClick={() => setMenuOpen((open) => !open)} data-testid="card-more">
              <MoreHorizontal size={18} aria-hidden="true" />
            </button>
            <button type="button" className="pc-icon" aria-label={tr`Close`} onClick={onClose}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        </div>
      </div>
      {menuOpen ? (
        <div className="pc-menu" role="menu" data-testid="card-menu">
          {menu.map((group, index) => (
            <div key={index} className="pc-menu__group">
              {group.map((item) => (
                <button
                  key={item.key}
                  type="button"
                  role="menuitem"
                  className={item.danger ? 'pc-menu__item pc-menu__item--danger' : 'pc-menu__item'}
                  onClick={() => {
                    setMenuOpen(false);
                    item.run();
                  }}
                >
                  {item.label}
                </button>
              ))}
            </div>
          ))}
        </div>
      ) : null}
      {tagMenuOpen ? (
        <div className="pc-menu" role="menu">
          {tagDefinitions.map((tag) => (
            <button key={tag.tagId} type="button" role="menuitem" className="pc-menu__item" onClick={() => void chooseTag(tag.tagId, tag.name ?? '')}>
              <span style={{ color: tag.color ?? undefined }}>{tag.name}</span>
            </button>
          ))}
          <button type="button" className="pc-menu__item" onClick={() => setTagMenuOpen(false)}>
            <Trans>Cancel</Trans>
          </button>
        </div>
      ) : null}
      <div className="pc-body">
        <button type="button" className="pc-name" title={tr`View full profile`} aria-label={tr`View ${displayName}'s full profile`} onClick={viewProfile}>
          {displayName}
        </button>
        {secondary ? <div className="pc-secondary">{secondary}</div> : null}
        {editingNickname !== null ? (
          <div className="pc-nickname" data-handles-escape>
            <input
              autoFocus
              maxLength={NICKNAME_MAX_LENGTH}
              value={editingNickname}
              aria-label={self ? tr`Change my nickname` : tr`Change nickname`}
              onChange={(event) => setEditingNickname(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') void saveNickname(editingNickname);
                if (event.key === 'Escape') {
                  event.preventDefault();
                  setEditingNickname(null);
                }
              }}
            />
            <button type="button" className="pc-button pc-button--primary" onClick={() => void saveNickname(editingNickname)}>
              <Trans>Save nickname</Trans>
            </button>
            <button type="button" className="pc-button" onClick={() => setEditingNickname(null)}>
              <Trans>Cancel</Trans>
            </button>
          </div>
        ) : null}
        {body}
        {!self ? (
          <form
            className="pc-quick"
            onSubmit={(event) => {
              event.preventDefault();
              submitQuick();
            }}
          >
            <input
              value={quick}
              onChange={(event) => setQuick(event.target.value)}
              placeholder={text(shown.username) ? tr`Message @${displayName}` : tr`Message ${displayName}`}
              aria-label={tr`Quick message`}
              data-testid="card-quick-message"
            />
            <button type="submit" className="pc-button pc-button--primary">
              {quick.trim() ? <Trans>Send in a DM</Trans> : <Trans>Open DM</Trans>}
            </button>
          </form>
        ) : null}
      </div>
      <input id={fileInputId} type="file" accept="image/*" hidden onChange={(event) => void onAvatarChosen(event.target.files?.[0])} />
    </div>
  );

  return (
    <>
      {narrow ? <div className="pc-backdrop" onClick={onClose} /> : null}
      {card}
      {dialog === 'timeout' && serverId ? (
        <TimeoutMemberDialog serverId={serverId} memberId={userId} memberName={text(shown.name) ?? text(shown.username)} onClose={() => setDialog(null)} onDone={(until) => setTimeoutUntil(until)} />
      ) : null}
      {dialog === 'report' ? <ReportUserModal targetUserId={userId} targetUsername={text(shown.username)} onClose={() => setDialog(null)} /> : null}
    </>
  );
}

function highestPosition(roleIds: readonly string[], roles: readonly { id: string; position?: number }[]): number {
  return roleIds.reduce((top, id) => Math.max(top, roles.find((role) => role.id === id)?.position ?? -1), -1);
}
