// The member panel of the server view: the live member list of the current
// server in a virtualised scroller, headed by the "Active now" card. The rows
// are requested in a window that starts at 0 to 100 and grows by 50 near its
// end; coming back after a minute away asks for the window again.
import { memo, useCallback, useEffect, useRef } from 'react';
import { Virtuoso } from 'react-virtuoso';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { clearMemberList, requestMemberList, subscribeMemberRange, unsubscribeMemberList } from '../../core/members/index.ts';
import type { MemberListItem, MemberRowItem, Server } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/serverStore/index.ts';
import { usePresenceStore } from '../../core/people/index.ts';
import { buttonGhost, buttonSecondary, cx, UserAvatar } from '../../shell/ui/index.ts';
import { ActiveNowCard } from './ActiveNowCard.tsx';
import { AWAY_REFRESH_MS, FIRST_WINDOW, GROW_QUIET_MS, grownWindowEnd } from './memberWindow.ts';
import './memberList.css';

export interface MemberListProps {
  serverId: string;
  currentServer: Server | null;
  isOpen: boolean;
  setIsOpen: (open: boolean) => void;
}

/** Asks for and follows the rows before `end` (the back end's range includes its last index). */
function setWindow(serverId: string, end: number): void {
  requestMemberList(serverId, 0, end - 1);
  subscribeMemberRange(serverId, 0, end - 1);
  serverStoreState.memberListRange = { start: 0, end };
}

function MemberListView({ serverId, currentServer, isOpen, setIsOpen }: MemberListProps) {
  const { t } = useLingui();
  const store = useSnapshot(serverStoreState);
  const windowEnd = useRef(FIRST_WINDOW);
  const growTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!serverId) return;
    clearMemberList();
    windowEnd.current = FIRST_WINDOW;
    setWindow(serverId, FIRST_WINDOW);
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
      if (awaySince !== null && Date.now() - awaySince >= AWAY_REFRESH_MS) setWindow(serverId, windowEnd.current);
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
        const next = grownWindowEnd(endIndex, windowEnd.current, serverStoreState.memberListTotalItems);
        if (next === null) return;
        windowEnd.current = next;
        setWindow(serverId, next);
      }, GROW_QUIET_MS);
    },
    [serverId],
  );

  const items = store.memberListItems as MemberListItem[];
  const groupOfIndex = (index: number): string => {
    for (let i = index; i >= 0; i--) {
      const item = items[i];
      if (item?.type === 'group') return item.name;
    }
    return '';
  };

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
        <button type="button" className={buttonSecondary} onClick={() => setWindow(serverId, FIRST_WINDOW)}>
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
        components={{ Header: () => <ActiveNowCard serverId={serverId} /> }}
        itemContent={(index) => {
          const item = items[index]!;
          return item.type === 'group' ? <GroupRow name={item.name} count={item.count} color={item.color ?? null} /> : <MemberRow member={item} group={groupOfIndex(index)} ownerId={currentServer?.ownerId ?? null} />;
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
    </aside>
  );
}

export const MemberList = memo(
  MemberListView,
  (before, after) => before.serverId === after.serverId && before.isOpen === after.isOpen && before.currentServer?.id === after.currentServer?.id,
);

function GroupRow({ name, count, color }: { name: string; count: number; color: string | null }) {
  const key = name.toLowerCase();
  const icon = key === 'owner' ? '👑' : ['admin', 'administrator', 'moderator', 'mod'].includes(key) ? '🛡' : null;
  return (
    <div className="mlist__group" style={color ? { color } : undefined} data-member-group={name}>
      {icon ? <span aria-hidden>{icon} </span> : null}
      {name} — {count}
    </div>
  );
}

function MemberRow({ member, ownerId }: { member: MemberRowItem; group: string; ownerId: string | null }) {
  const presence = usePresenceStore((state) => state.presenceMap[member.id]) as { status?: string; statusText?: string } | undefined;
  const online = presence ? presence.status !== 'offline' && presence.status !== 'invisible' : Boolean(member.isOnline);
  const name = member.nickname || member.name || 'Unknown';
  const status = presence?.statusText || member.statusText || (member.customStatus as string | undefined) || '';
  return (
    <div className={cx('mlist__member', !online && 'mlist__member--offline')} data-member-row={member.id} role="button" tabIndex={0}>
      <UserAvatar user={{ id: member.id, $id: member.id, name, avatarUrl: member.serverAvatar || member.avatarUrl || null }} userId={member.id} size="sm" showStatus />
      <span className="mlist__text">
        <span className="mlist__name">
          {name}
          {ownerId && member.id === ownerId ? <span aria-hidden> 👑</span> : null}
          {member.isBot ? <span className="mlist__bot">BOT</span> : null}
        </span>
        {status ? <span className="mlist__status">{status}</span> : null}
      </span>
    </div>
  );
}
