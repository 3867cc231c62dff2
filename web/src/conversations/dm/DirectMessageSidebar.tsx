// The other user's profile beside a direct conversation: banner with the
// profile effect, avatar with decoration, relationship actions, status, the
// current activity, about, birthday, "Member since", recent activity, mutual
// friends and servers. On phones it is an overlay over a backdrop.
import { useEffect, useState, type ReactNode } from 'react';
import { Cake } from 'lucide-react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { useNavigate } from 'react-router';
import {
  acceptFriendRequest,
  blockUser,
  cancelFriendRequest,
  getMutualFriends,
  getMutualServers,
  getSentRequests,
  rejectFriendRequest,
  removeFriend,
  sendFriendRequest,
  unblockUser,
  type FriendResult,
} from '../../core/friends/index.ts';
import { dmPath, type DmBlockState } from '../../core/dms/index.ts';
import { fetchUserProfile, type UserProfile } from '../../core/profiles/index.ts';
import { usePresenceStore } from '../../core/people/index.ts';
import { thrownErrorText } from '../../core/messages/index.ts';
import { bannerColor, copyToClipboard, nameHue, showErrorToast, showSuccessToast, UserAvatar } from '../../shell/ui/index.ts';
import {
  ActivityBlock,
  AvatarDecoration,
  birthdayText,
  currentActivity,
  memberSinceText,
  ProfileEffect,
  RecentActivityList,
  recentActivitiesOf,
  ReportUserModal,
} from '../../profileCard/index.ts';
import type { Recipient } from './useRecipientManager.ts';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** "Just now", "5m ago", "3h ago", "2d ago", else the short month and day. */
export function lastSeenText(time: string | null | undefined, now = Date.now()): string | null {
  const at = time ? Date.parse(time) : NaN;
  if (Number.isNaN(at)) return null;
  const age = now - at;
  if (age < MINUTE) return t`Just now`;
  const diffMinutes = Math.floor(age / MINUTE);
  if (age < HOUR) return t`${diffMinutes}m ago`;
  const diffHours = Math.floor(age / HOUR);
  if (age < DAY) return t`${diffHours}h ago`;
  const diffDays = Math.floor(age / DAY);
  if (age < 7 * DAY) return t`${diffDays}d ago`;
  return new Date(at).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

type Json = Record<string, unknown>;

interface Props {
  userId: string;
  recipient: Recipient | null;
  status: string | null;
  blockState: DmBlockState;
  onChanged: () => void;
  /** Phones: drawn over the conversation with a backdrop; `onClose` hides it. */
  overlay?: boolean;
  onClose?: () => void;
}

export function DirectMessageSidebar({ userId, recipient, status, blockState, onChanged, overlay = false, onClose }: Props) {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const [profile, setProfile] = useState<UserProfile | null>(null);
  const [mutualFriends, setMutualFriends] = useState<Json[]>([]);
  const [mutualServers, setMutualServers] = useState<Json[]>([]);
  const [reporting, setReporting] = useState(false);
  const [busy, setBusy] = useState(false);
  const presence = usePresenceStore((state) => state.presenceMap[userId]);

  useEffect(() => {
    if (!overlay || !onClose) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [overlay, onClose]);

  useEffect(() => {
    // The view is drawn afresh for each user: nothing to clear first.
    let alive = true;
    fetchUserProfile(userId)
      .then((value) => alive && setProfile(value))
      .catch(() => {});
    void getMutualFriends(userId).then((answer) => alive && setMutualFriends(answer.data));
    void getMutualServers(userId).then((answer) => alive && setMutualServers(answer.data));
    return () => {
      alive = false;
    };
  }, [userId]);

  const person = { ...(recipient ?? {}), ...(profile ?? {}) } as Recipient & Partial<UserProfile>;
  const name = person.name || tr`Unknown User`;
  const banner = typeof person.bannerUrl === 'string' && person.bannerUrl ? `url("${person.bannerUrl.replace(/"/g, '%22')}") center / cover` : null;
  const gradient =
    typeof person.primaryColor === 'string' && person.primaryColor && typeof person.secondaryColor === 'string' && person.secondaryColor
      ? `linear-gradient(135deg, ${person.primaryColor}, ${person.secondaryColor})`
      : null;
  const bannerStyle = { background: banner ?? gradient ?? bannerColor(nameHue(userId || name)) };

  const act = async (action: () => Promise<FriendResult>, done: string, next: () => void = () => {}) => {
    setBusy(true);
    try {
      const result = await action();
      if (result.success) {
        showSuccessToast(done);
        next();
      } else showErrorToast(('error' in result && result.error) || t`Action failed. Try again.`);
    } catch (failure) {
      showErrorToast(thrownErrorText(failure) ?? t`Action failed. Try again.`);
    } finally {
      setBusy(false);
      onChanged();
    }
  };
  const details = { name: recipient?.name ?? '', username: recipient?.username ?? '', avatarUrl: recipient?.avatarUrl ?? '' };
  const refreshSent = () => void getSentRequests().catch(() => {});

  const actions: ReactNode[] = [];
  if (status === 'friends') actions.push(<Action key="unfriend" label={tr`Unfriend`} busy={busy} onClick={() => void act(() => removeFriend(userId), t`Friend removed`)} />);
  else if (status === 'sent') actions.push(<Action key="cancel" label={tr`Cancel Request`} busy={busy} onClick={() => void act(() => cancelFriendRequest(userId), t`Friend request canceled`, refreshSent)} />);
  if (blockState === 'blocked_by_me') actions.push(<Action key="unblock" label={tr`Unblock`} busy={busy} onClick={() => void act(() => unblockUser(userId), t`User unblocked`)} />);
  else if (status !== 'friends' && status !== 'sent') actions.push(<Action key="block" label={tr`Block`} busy={busy} onClick={() => void act(() => blockUser(userId), t`User blocked`)} />);
  if (status === 'friends' && blockState !== 'blocked_by_me') actions.push(<Action key="block" label={tr`Block`} busy={busy} onClick={() => void act(() => blockUser(userId), t`User blocked`)} />);
  actions.push(<Action key="report" label={tr`Report`} busy={false} onClick={() => setReporting(true)} />);
  if ((status === 'none' || !status) && !blockState)
    actions.push(<Action key="add" label={tr`Add Friend`} busy={busy} primary onClick={() => void act(() => sendFriendRequest(userId, '', details), t`Friend request sent`, refreshSent)} />);

  const presenceLine =
    person.status === 'online'
      ? tr`Online`
      : person.status === 'idle'
        ? tr`Idle`
        : person.status === 'dnd'
          ? tr`Do Not Disturb`
          : (() => {
              const seen = lastSeenText(person.lastSeen ?? null);
              return seen ? tr`Last seen ${seen}` : tr`Offline`;
            })();

  const activity = currentActivity(presence as Record<string, unknown> | undefined, person as Record<string, unknown>);
  const birthday = birthdayText(typeof person.birthday === 'string' ? person.birthday : null, undefined, false);
  const memberSince = memberSinceText(person);
  const recent = recentActivitiesOf(person.recentActivities);

  const panel = (
    <aside className={overlay ? 'dm-profile dm-profile--overlay' : 'dm-profile'} aria-label={tr`User profile`} data-panel="dmProfile" data-testid="dm-profile">
      <div className="dm-profile__top">
        <div className="dm-profile__banner" style={bannerStyle} />
        <ProfileEffect url={person.profileEffectUrl} opacity={person.profileEffectOpacity} />
        <div className="dm-profile__avatar">
          {recipient ? <UserAvatar user={recipient} userId={userId} size="xl" showStatus /> : null}
          {recipient ? <AvatarDecoration url={person.avatarDecorationUrl} size={88} /> : null}
        </div>
      </div>
      <div className="dm-profile__body">
        <h2 className="dm-profile__name">{name}</h2>
        {person.username ? <div className="dm-profile__username">@{person.username}</div> : null}
        <div className="dm-profile__status">{presenceLine}</div>
        {status === 'pending' ? (
          <div className="dm-profile__request">
            <span>
              <Trans>Sent you a friend request</Trans>
            </span>
            <Action label={tr`Accept`} busy={busy} primary onClick={() => void act(() => acceptFriendRequest(userId), t`Friend request accepted`)} />
            <Action label={tr`Ignore`} busy={busy} onClick={() => void act(() => rejectFriendRequest(userId), t`Friend request rejected`)} />
          </div>
        ) : null}
        {blockState === 'blocked_by_them' ? (
          <p className="dm-profile__note">
            <Trans>This user has blocked you</Trans>
          </p>
        ) : null}
        <div className="dm-profile__actions">{actions}</div>
        {activity ? <ActivityBlock activity={activity} /> : null}
        {typeof person.bio === 'string' && person.bio ? (
          <section>
            <h3>
              <Trans>About Me</Trans>
            </h3>
            <p className="dm-profile__bio">{person.bio}</p>
          </section>
        ) : null}
        {birthday ? (
          <div className="dm-profile__line" data-testid="dm-profile-birthday">
            <Cake size={14} aria-hidden="true" /> {birthday}
          </div>
        ) : null}
        <div className="dm-profile__line" data-testid="dm-profile-since">
          {memberSince ? tr`Member since ${memberSince}` : tr`Recently joined`}
        </div>
        <RecentActivityList entries={recent} />
        <section>
          <h3>
            <Trans>Mutual Friends</Trans>
          </h3>
          <MutualList
            entries={mutualFriends.map((entry) => ({ id: String(entry.id ?? ''), label: String(entry.name ?? entry.username ?? ''), to: dmPath({ id: String(entry.id ?? ''), username: entry.username as string | undefined }) }))}
            onOpen={(to) => navigate(to)}
          />
        </section>
        <section>
          <h3>
            <Trans>Mutual Servers</Trans>
          </h3>
          <MutualList
            entries={mutualServers.map((entry) => ({ id: String(entry.id ?? ''), label: String(entry.name ?? ''), to: `/servers/${encodeURIComponent(String(entry.id ?? ''))}` }))}
            onOpen={(to) => navigate(to)}
          />
        </section>
        <button
          type="button"
          className="dm-profile__id"
          title={tr`Click to copy`}
          onClick={() => void copyToClipboard(userId, t`User ID copied`)}
        >
          {userId}
        </button>
      </div>
      {reporting ? <ReportUserModal targetUserId={userId} targetUsername={person.username ?? name} onClose={() => setReporting(false)} /> : null}
    </aside>
  );
  if (!overlay) return panel;
  return (
    <>
      <div className="dm-profile-backdrop" data-testid="dm-profile-backdrop" onClick={onClose} />
      {panel}
    </>
  );
}
DirectMessageSidebar.displayName = 'DirectMessageSidebar';

function Action({ label, busy, onClick, primary = false }: { label: string; busy: boolean; onClick: () => void; primary?: boolean }) {
  return (
    <button type="button" className={primary ? 'dm-profile__action dm-profile__action--primary' : 'dm-profile__action'} disabled={busy} onClick={onClick}>
      {label}
    </button>
  );
}

function MutualList({ entries, onOpen }: { entries: { id: string; label: string; to: string }[]; onOpen: (to: string) => void }) {
  if (entries.length === 0) return <p className="dm-profile__none">—</p>;
  const more = entries.length - 5;
  return (
    <ul className="dm-profile__list">
      {entries.slice(0, 5).map((entry) => (
        <li key={entry.id}>
          <button type="button" onClick={() => onOpen(entry.to)}>
            {entry.label}
          </button>
        </li>
      ))}
      {more > 0 ? (
        <li>
          <Trans>+{more} more</Trans>
        </li>
      ) : null}
    </ul>
  );
}
