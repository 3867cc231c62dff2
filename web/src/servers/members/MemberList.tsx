// The member panel of the server view: the live member list of the current
// server in a virtualised scroller, headed by the "Active now" card. The rows
// are requested in a window that starts at 0 to 100 and grows by 50 near its
// end; coming back after a minute away asks for the window again.
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { Virtuoso } from 'react-virtuoso';
import { Trans, useLingui } from '@lingui/react/macro';
import { snapshot, subscribe, useSnapshot } from 'valtio';
import { askMemberRows, clearMemberList, unsubscribeMemberList } from '../../core/members/index.ts';
import { takeEarlyMemberWindow } from '../../core/serverOpen/index.ts';
import { BadgeCheck, Crown, Gamepad2, Medal, Shield } from 'lucide-react';
import { API_BACKEND } from '../../core/backend/index.ts';
import type { Channel, MemberListItem, MemberRowItem, Server, VoiceState } from '../../core/records/index.ts';
import { parseServerRoles, type ParsedServerRoles } from '../../messaging/index.ts';
import { getMemberNameColor, getMemberRoleBadge, roleNameColor, useProfileCard } from '../../profileCard/index.ts';
import { useChannelVoiceState } from '../../voice/useChannelVoiceState.ts';
import { serverStoreState } from '../../core/serverStore/index.ts';
import { usePresenceStore } from '../../core/people/index.ts';
import { AVATAR_SIZES, avatarPicture, avatarSeed, buttonGhost, buttonSecondary, cx, defaultAvatarBitmap, drawDefaultAvatars, UserAvatar } from '../../shell/ui/index.ts';
import { activityLineOf, isRowOnline, profileArtOf, showsBadgeLabel, type PresenceLike, type VoiceSeat } from './memberRow.ts';
import { ActiveNowCard } from './ActiveNowCard.tsx';
import { AWAY_REFRESH_MS, FIRST_WINDOW, GROW_QUIET_MS, grownRange, grownWindowEnd, WINDOW_STEP, windowSlices } from './memberWindow.ts';
import './memberList.css';

export interface MemberListProps {
  serverId: string;
  currentServer: Server | null;
  isOpen: boolean;
  setIsOpen: (open: boolean) => void;
}

/** Asks for every row before `end` again, a slice at a time. */
function askWindow(serverId: string, end: number): void {
  for (const slice of windowSlices(end)) askMemberRows(serverId, slice);
}

/** The name of the group above each row (a group row's own name for itself). */
function groupNamesOf(items: readonly MemberListItem[]): string[] {
  const names: string[] = [];
  let current = '';
  for (const item of items) {
    if (item.type === 'group') current = item.name;
    names.push(current);
  }
  return names;
}

/** The avatar record of a member row (the picture, else the generated one seeded by the id). */
function rowAvatarUser(member: MemberRowItem, name: string) {
  return { id: member.id, $id: member.id, name, avatarUrl: member.serverAvatar || member.avatarUrl || null };
}

const subscribeServerStore = (changed: () => void) => subscribe(serverStoreState, changed);
const memberListItemsNow = () => snapshot(serverStoreState).memberListItems as readonly MemberListItem[];

/**
 * The rows held, as the store's plain snapshot: an unchanged row keeps its
 * object across merges (so its memoised row is not drawn again), and reading
 * thousands of rows records no property reads to compare on each change.
 */
function useMemberListItems(): readonly MemberListItem[] {
  return useSyncExternalStore(subscribeServerStore, memberListItemsNow);
}

/** Rows drawn ahead of the scroll whose generated avatars are made in idle time. */
const AVATAR_WARM_ROWS = 2 * WINDOW_STEP;
/** Generated avatars drawn together from one picture: a few frames of a brisk scroll. */
const AVATARS_PER_DRAW = 12;
/** The added rows' avatars drawn before they show: more than the view below the old end and its lookahead can hold. */
const AVATARS_BEFORE_SHOWN = 24;
const IDLE_WAIT_MS = 20;

/** The seed of row `item`'s generated avatar when it is not yet drawn as a bitmap of `side` device pixels, else null. */
function undrawnSeed(item: MemberListItem | undefined, side: number): string | null {
  if (!item || item.type !== 'member') return null;
  const user = rowAvatarUser(item, item.nickname || item.name || '');
  return !avatarPicture(user) && !defaultAvatarBitmap(avatarSeed(user), side) ? avatarSeed(user) : null;
}

/** The seeds of generated avatars of the newest rows not yet drawn as bitmaps of `side` device pixels, first row first. */
function undrawnSeeds(items: readonly MemberListItem[], side: number): string[] {
  return items
    .slice(-AVATAR_WARM_ROWS)
    .map((item) => undrawnSeed(item, side))
    .filter((seed): seed is string => seed !== null);
}

/**
 * The rows to draw, with the generated avatars of the newest rows drawn as
 * bitmaps of the rows' avatar size (the vector picture costs a row far more
 * than a frame's share to draw). When the list grows, the added rows are
 * shown once the avatars of their first few rows are drawn; the rest are
 * drawn a few at a time while the page is idle, ahead of the scroll.
 */
function useRowsWithAvatars(items: readonly MemberListItem[]): readonly MemberListItem[] {
  const side = Math.round(AVATAR_SIZES.sm.s * (window.devicePixelRatio || 1));
  const [shown, setShown] = useState(items);
  let rows = shown;
  if (items !== shown) {
    // Held back only for rows whose avatars the effect below draws.
    const grows = shown.length > 0 && items.length > shown.length && shown.length >= items.length - AVATAR_WARM_ROWS;
    if (!grows || undrawnSeed(items[shown.length], side) === null) {
      rows = items;
      setShown(items);
    }
  }
  useEffect(() => {
    const seeds = undrawnSeeds(items, side);
    if (seeds.length === 0) return;
    // A page that draws every frame (a scroll) has no idle time: the drawing then waits at most IDLE_WAIT_MS.
    const idle = window.requestIdleCallback
      ? (run: IdleRequestCallback) => window.requestIdleCallback(run, { timeout: IDLE_WAIT_MS })
      : (run: IdleRequestCallback) => window.setTimeout(() => run({ didTimeout: true, timeRemaining: () => 8 }), 16);
    const cancel = window.cancelIdleCallback?.bind(window) ?? window.clearTimeout.bind(window);
    let handle = 0;
    let stopped = false;
    const next = () => {
      if (stopped || seeds.length === 0) return;
      handle = idle(() => void drawDefaultAvatars(seeds.splice(0, AVATARS_PER_DRAW), side).then(next));
    };
    // The first few in a task of their own right after the rows arrive: the rows held back wait for them.
    const first = window.setTimeout(() => {
      void drawDefaultAvatars(seeds.splice(0, AVATARS_BEFORE_SHOWN), side).then(() => {
        if (stopped) return;
        setShown(items);
        next();
      });
    }, 0);
    return () => {
      stopped = true;
      window.clearTimeout(first);
      cancel(handle);
    };
  }, [items, side]);
  return rows;
}

/** Where each user sits in the server's voice channels. */
function voiceSeats(states: Record<string, Record<string, VoiceState>>, channels: readonly Channel[]): Map<string, VoiceSeat> {
  const seats = new Map<string, VoiceSeat>();
  for (const [channelId, users] of Object.entries(states)) {
    const channelName = channels.find((channel) => channel.id === channelId)?.name ?? null;
    for (const [userId, state] of Object.entries(users)) {
      seats.set(state.userId || userId, { channelName, isScreenSharing: state.isScreenSharing === true || state.selfStream === true });
    }
  }
  return seats;
}

function MemberListView({ serverId, currentServer, isOpen, setIsOpen }: MemberListProps) {
  const { t } = useLingui();
  const store = useSnapshot(serverStoreState);
  const windowEnd = useRef(FIRST_WINDOW);
  const growTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!serverId) return;
    windowEnd.current = FIRST_WINDOW;
    // Opening the server asked for the first window already, unless the panel opened later.
    if (!takeEarlyMemberWindow(serverId)) {
      clearMemberList();
      askWindow(serverId, FIRST_WINDOW);
    }
    return () => {
      if (growTimer.current) clearTimeout(growTimer.current);
      unsubscribeMemberList(serverId);
    };
  }, [serverId]);

  useEffect(() => {
    let awaySince: number | null = null;
    const leave = () => {
      if (awaySince === null) awaySince = Date.now();
    };
    const back = () => {
      if (awaySince !== null && Date.now() - awaySince >= AWAY_REFRESH_MS) askWindow(serverId, windowEnd.current);
      awaySince = null;
    };
    const onVisibility = () => (document.hidden ? leave() : back());
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('blur', leave);
    window.addEventListener('focus', back);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('blur', leave);
      window.removeEventListener('focus', back);
    };
  }, [serverId]);

  const onRange = useCallback(
    ({ endIndex }: { startIndex: number; endIndex: number }) => {
      if (growTimer.current) clearTimeout(growTimer.current);
      growTimer.current = setTimeout(() => {
        const held = windowEnd.current;
        const next = grownWindowEnd(endIndex, held, serverStoreState.memberListTotalItems);
        if (next === null) return;
        windowEnd.current = next;
        // Only the added rows are asked for (those before are held); the window's last slice is followed.
        askMemberRows(serverId, { start: held, end: next - 1 }, grownRange(next));
      }, GROW_QUIET_MS);
    },
    [serverId],
  );

  const items = useRowsWithAvatars(useMemberListItems());
  const roles = useMemo(() => parseServerRoles(currentServer), [currentServer]);
  const voice = useChannelVoiceState(serverId);
  const seats = useMemo(() => voiceSeats(voice, store.channels as Channel[]), [voice, store.channels]);
  const card = useProfileCard({ currentServer });
  // One component type for the header, so the list does not mount it again on every render.
  const components = useMemo(() => ({ Header: () => <ActiveNowCard serverId={serverId} /> }), [serverId]);
  // The name of the group each row sits under, worked out once per list.
  const groupNames = useMemo(() => groupNamesOf(items), [items]);

  let body;
  if (store.isLoadingMemberList && items.length === 0) {
    body = (
      <div className="mlist__skeleton" aria-busy="true">
        {Array.from({ length: 8 }, (_, i) => (
          <div key={i} className="mlist__skeleton-row" />
        ))}
      </div>
    );
  } else if (store.memberListFailed && items.length === 0) {
    body = (
      <div className="mlist__failed" role="alert">
        <p>
          <Trans>The member list didn’t load.</Trans>
        </p>
        <button type="button" className={buttonSecondary} onClick={() => {
            windowEnd.current = FIRST_WINDOW;
            askWindow(serverId, FIRST_WINDOW);
          }}>
          <Trans>Try again</Trans>
        </button>
      </div>
    );
  } else {
    body = (
      <Virtuoso
        className="mlist__scroller"
        data-testid="member-list-scroller"
        totalCount={items.length}
        increaseViewportBy={{ top: 200, bottom: 400 }}
        rangeChanged={onRange}
        components={components}
        itemContent={(index) => {
          const item = items[index]!;
          return item.type === 'group' ? (
            <GroupRow name={item.name} count={item.count} color={item.color ?? null} />
          ) : (
            <MemberRow member={item} group={groupNames[index] ?? ''} server={currentServer} roles={roles} seat={seats.get(item.id) ?? null} onOpen={card.show} />
          );
        }}
      />
    );
  }
  const online = store.onlineCount;
  const total = store.totalMembers;
  return (
    <aside className={cx('mlist', isOpen && 'mlist--open')} aria-label={t`Members`} data-testid="member-list">
      <header className="mlist__head">
        <strong>
          <Trans>Members</Trans>
        </strong>
        <span className="mlist__count">{online > 0 ? <Trans>{online} online</Trans> : total > 0 ? <Trans>{total} members</Trans> : null}</span>
        <button type="button" className={cx(buttonGhost, 'mlist__close')} aria-label={t`Close member list`} onClick={() => setIsOpen(false)}>
          ✕
        </button>
      </header>
      {body}
      {card.element}
    </aside>
  );
}

export const MemberList = memo(
  MemberListView,
  (before, after) => before.serverId === after.serverId && before.isOpen === after.isOpen && before.currentServer?.id === after.currentServer?.id,
);

// Rows are memoised: the list calls for every drawn row on each scroll step.
const GroupRow = memo(function GroupRow({ name, count, color }: { name: string; count: number; color: string | null }) {
  const key = name.toLowerCase();
  const icon =
    key === 'owner' ? <Crown size={12} /> : ['admin', 'administrator', 'moderator', 'mod'].includes(key) ? <Shield size={12} /> : key === 'staff' ? <BadgeCheck size={12} /> : key === 'veteran' ? <Medal size={12} /> : null;
  const tint = roleNameColor(name) ?? color;
  return (
    <div className="mlist__group" style={tint ? { color: tint } : undefined} data-member-group={name}>
      {icon ? <span aria-hidden="true">{icon} </span> : null}
      {name} — {count}
    </div>
  );
});

interface MemberRowProps {
  member: MemberRowItem;
  group: string;
  server: Server | null;
  roles: ParsedServerRoles;
  seat: VoiceSeat | null;
  onOpen: (userId: string, anchor: Element) => void;
}

const MemberRow = memo(function MemberRow({ member, group, server, roles, seat, onOpen }: MemberRowProps) {
  const { t } = useLingui();
  const presence = usePresenceStore((state) => state.presenceMap[member.id]) as PresenceLike | undefined;
  const online = isRowOnline(member, presence);
  const name = member.nickname || member.name || t`Unknown`;
  const staff = { ownerId: server?.ownerId ?? null, additionalAdmins: server?.additional_admins as string[] | undefined };
  const roleIds = Array.isArray(member.roles) ? (member.roles as string[]) : (roles.memberRoles[member.id] ?? []);
  const held = roleIds.map((id) => roles.customRoles.find((role) => role.id === id)).filter((role) => !!role);
  const nameColor = getMemberNameColor(member.id, held, staff);
  const badge = getMemberRoleBadge(member.id, held, { ...staff, isOwner: member.isOwner === true, isAdmin: member.isAdmin === true, ownerLabel: t`Owner`, adminLabel: t`Admin` });
  const art = profileArtOf(member, online);
  const line = activityLineOf(member, online, presence, seat, API_BACKEND);
  const [iconFailed, setIconFailed] = useState(false);
  const decoration = typeof member.avatarDecoration === 'string' && member.avatarDecoration ? member.avatarDecoration : null;
  const open = (event: { currentTarget: Element }) => onOpen(member.id, event.currentTarget);
  return (
    <div
      className={cx('mlist__member', !online && 'mlist__member--offline')}
      data-member-row={member.id}
      role="button"
      tabIndex={0}
      onClick={open}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          open(event);
        }
      }}
    >
      {art ? (
        <span className="mlist__art" aria-hidden="true" style={art.background ? { background: art.background } : undefined}>
          {art.bannerUrl ? <img className="mlist__art-banner" src={art.bannerUrl} alt="" /> : null}
          {art.effectUrl ? <img className="mlist__art-effect" src={art.effectUrl} alt="" style={{ opacity: art.effectOpacity }} /> : null}
        </span>
      ) : null}
      <span className="mlist__avatar">
        <UserAvatar user={rowAvatarUser(member, name)} userId={member.id} size="sm" showStatus />
        {decoration ? <img className="mlist__decoration" src={decoration} alt="" aria-hidden="true" /> : null}
      </span>
      <span className="mlist__text">
        <span className="mlist__name">
          <span className="mlist__name-text" style={nameColor ? { color: nameColor } : undefined}>
            {name}
          </span>
          {badge?.kind === 'owner' ? (
            <span className="mlist__crown" title={badge.label}>
              <Crown size={12} aria-label={badge.label} />
            </span>
          ) : showsBadgeLabel(badge, group) ? (
            <span className="mlist__badge" style={{ color: badge!.color }}>
              {badge!.label}
            </span>
          ) : null}
          {member.serverTag ? (
            <span className="mlist__tag" style={member.serverTagColor ? { color: member.serverTagColor } : undefined}>
              {member.serverTagEmoji ? `${member.serverTagEmoji} ` : ''}
              {member.serverTag}
            </span>
          ) : null}
          {member.isBot ? <span className="mlist__bot">BOT</span> : null}
        </span>
        {line ? (
          <span className="mlist__status">
            {line.kind === 'screen' ? (
              <Trans>Sharing their screen</Trans>
            ) : line.kind === 'voice' ? (
              line.channelName ? (
                <Trans>In {line.channelName}</Trans>
              ) : (
                <Trans>In voice</Trans>
              )
            ) : line.kind === 'game' ? (
              <>
                {line.iconUrl && !iconFailed ? <img className="mlist__game-icon" src={line.iconUrl} alt="" onError={() => setIconFailed(true)} /> : <Gamepad2 size={12} aria-hidden="true" />} {line.text}
              </>
            ) : (
              <>
                {line.emoji ? `${line.emoji} ` : ''}
                {line.text}
              </>
            )}
          </span>
        ) : null}
      </span>
    </div>
  );
});
