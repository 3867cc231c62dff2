// The tab strip of the title bar: one tab per server (remembering its channel)
// or conversation, following the route, reordered by dragging, closed with
// its button or a middle click; plus what a drop on the bar does.
import { memo, useEffect, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { useLocation } from 'react-router';
import { useLingui } from '@lingui/react/macro';
import { X } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { fetchUserProfile, getCachedProfile, type ProfileRecord } from '../../core/profiles/index.ts';
import { friendState } from '../../core/friends/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { cx, ServerIcon, UserAvatar } from '../ui/index.ts';
import { useReorder, type ReorderHandles } from './reorder.ts';
import { carriesTabPayload, readDrop } from './tabDrop.ts';
import { closeTabAndFollow, followRoute, openDmTab, openServerTab, tabLocation, useTabsStore, type Tab } from './tabsStore.ts';
import './tabs.css';

const MAX_BADGE = 99;

/** The strip follows the route, except in the run where the selection itself just changed. */
function useFollowRoute(): void {
  const { pathname } = useLocation();
  const activeTabId = useTabsStore((state) => state.activeTabId);
  const tabs = useTabsStore((state) => state.tabs);
  const lastActive = useRef(activeTabId);
  useEffect(() => {
    if (lastActive.current !== activeTabId) {
      lastActive.current = activeTabId;
      return;
    }
    followRoute(pathname);
  }, [pathname, activeTabId, tabs]);
}

interface TabView {
  label: string;
  picture: ReactNode;
  unread: number;
  mentions: number;
}

function useServerTab(tab: Tab): TabView {
  const { t } = useLingui();
  const store = useSnapshot(serverStoreState);
  const server = store.servers.find((entry) => entry.id === tab.targetId);
  const channels = store.serverChannels[tab.targetId];
  let unread = 0;
  let mentions = 0;
  if (channels) {
    for (const channel of channels) {
      unread += store.unreadCounts[channel.id] ?? 0;
      mentions += Math.max(0, store.mentionCounts[channel.id] ?? 0);
    }
    unread += (store.unreadCounts[`server:${tab.targetId}:task`] ?? 0) + (store.unreadCounts[`server:${tab.targetId}:event`] ?? 0);
  } else unread = store.serverUnreadTotals[tab.targetId] ?? 0;
  return {
    label: server ? server.name || t`Unknown server` : t`Loading…`,
    picture: <span className="srvtab__tile">{server && <ServerIcon server={server} size="rail" className="srvtab__icon" />}</span>,
    unread,
    mentions,
  };
}

function useDmTab(tab: Tab): TabView {
  const { friends, conversations } = useSnapshot(friendState);
  const { dmUnreadCounts } = useSnapshot(serverStoreState);
  const [fetched, setFetched] = useState<ProfileRecord | null>(null);
  const friend = friends.find((entry) => entry.otherUserId === tab.targetId)?.details;
  const other = conversations.find((entry) => entry.otherUserId === tab.targetId)?.otherUser;
  const known: ProfileRecord | undefined = friend ?? other ?? getCachedProfile(tab.targetId) ?? fetched ?? undefined;
  const hasName = !!(known?.name || known?.username);
  const asked = useRef(false);
  useEffect(() => {
    if (hasName || asked.current) return;
    asked.current = true;
    fetchUserProfile(tab.targetId)
      .then(setFetched)
      .catch(() => {
        // The tab keeps its empty label.
      });
  }, [hasName, tab.targetId]);
  const count = dmUnreadCounts[tab.targetId] ?? 0;
  return {
    label: known?.name || known?.username || '',
    picture: <UserAvatar user={{ id: tab.targetId, name: known?.name ?? undefined, avatarUrl: known?.avatarUrl ?? null }} size="2xs" />,
    unread: count,
    mentions: count,
  };
}

const ServerTabView = memo(function ServerTabView(props: TabProps) {
  return <TabItem {...props} view={useServerTab(props.tab)} />;
});

const DmTabView = memo(function DmTabView(props: TabProps) {
  return <TabItem {...props} view={useDmTab(props.tab)} />;
});

interface TabProps {
  tab: Tab;
  selected: boolean;
  focusable: boolean;
  navigate: (path: string) => void;
  reorder: ReorderHandles;
}

/** Moves the focus to the tab `step` places away, wrapping; answers whether a tab took it. */
function focusTabBeside(from: HTMLElement, step: number): boolean {
  const strip = from.closest('[role="tablist"]');
  if (!strip) return false;
  const tabs = [...strip.querySelectorAll<HTMLElement>('[role="tab"]')];
  if (tabs.length === 0) return false;
  const at = tabs.indexOf(from);
  const next = tabs[(Math.max(at, 0) + step + tabs.length) % tabs.length];
  next.focus();
  return true;
}

function TabItem({ tab, selected, focusable, navigate, reorder, view }: TabProps & { view: TabView }) {
  const { t } = useLingui();
  const { label, picture, unread, mentions } = view;
  const tip = unread > 0 ? t`${label} · ${unread} unread` : label;
  const close = () => closeTabAndFollow(tab.id, navigate);
  const select = () => {
    if (selected) return;
    useTabsStore.getState().setActive(tab.id);
    navigate(tabLocation(tab));
  };
  // The tab and its close button are siblings: a tab holds no control of its own.
  // Delete on the focused tab closes it, and the focus goes to the tab that takes its place.
  return (
    <div
      ref={reorder.itemRef(tab.id)}
      role="none"
      className={cx('srvtab', selected && 'srvtab-on', !selected && unread > 0 && 'srvtab-unread')}
      data-tip={tip}
      data-tip-pos="bottom"
      data-testid="server-tab"
      onPointerDown={(event) => reorder.press(tab.id, event)}
      onClick={select}
      onMouseDown={(event: MouseEvent) => {
        if (event.button === 1) event.preventDefault();
      }}
      onAuxClick={(event: MouseEvent) => {
        if (event.button === 1) {
          event.stopPropagation();
          close();
        }
      }}
    >
      <div
        role="tab"
        aria-selected={selected}
        aria-keyshortcuts="Delete"
        tabIndex={focusable ? 0 : -1}
        className="srvtab__tab"
        onKeyDown={(event: KeyboardEvent<HTMLDivElement>) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            select();
          } else if (event.key === 'Delete') {
            event.preventDefault();
            const strip = event.currentTarget.closest('[role="tablist"]');
            const index = strip ? [...strip.querySelectorAll('[role="tab"]')].indexOf(event.currentTarget) : -1;
            close();
            requestAnimationFrame(() => {
              const left = strip ? [...strip.querySelectorAll<HTMLElement>('[role="tab"]')] : [];
              (left[Math.min(Math.max(index, 0), left.length - 1)] ?? null)?.focus();
            });
          } else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
            event.preventDefault();
            focusTabBeside(event.currentTarget, event.key === 'ArrowRight' ? 1 : -1);
          }
        }}
      >
        <span className="srvtab__picture" aria-hidden="true">
          {picture}
        </span>
        <span className="srvtab__label">{label}</span>
        {mentions > 0 ? (
          <span className="srvtab__badge">{mentions > MAX_BADGE ? '99+' : mentions}</span>
        ) : (
          unread > 0 && !selected && <span className="srvtab__dot" data-testid="tab-dot" />
        )}
      </div>
      {/* For the pointer; the keyboard closes a tab with Delete. */}
      <button
        type="button"
        className="srvtab__close"
        aria-label={t`Close tab`}
        aria-hidden="true"
        tabIndex={-1}
        data-testid="close-tab"
        onPointerDown={(event) => event.stopPropagation()}
        onClick={(event) => {
          event.stopPropagation();
          close();
        }}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

export function ServerTabStrip({ navigate }: { navigate: (path: string) => void }) {
  const { t } = useLingui();
  useFollowRoute();
  const tabs = useTabsStore((state) => state.tabs);
  const activeTabId = useTabsStore((state) => state.activeTabId);
  const setTabs = useTabsStore((state) => state.setTabs);
  // One tab stop for the strip: the selected tab, else the first.
  const stop = tabs.some((tab) => tab.id === activeTabId) ? activeTabId : (tabs[0]?.id ?? null);
  const reorder = useReorder(tabs, setTabs);
  return (
    <div
      className="srvtabs"
      role="tablist"
      aria-label={t`Server tabs`}
      data-testid="server-tabs"
      onPointerDownCapture={reorder.onPointerDownCapture}
      onClickCapture={reorder.onClickCapture}
    >
      {tabs.map((tab) =>
        tab.kind === 'server' ? (
          <ServerTabView key={tab.id} tab={tab} selected={tab.id === activeTabId} focusable={tab.id === stop} navigate={navigate} reorder={reorder} />
        ) : (
          <DmTabView key={tab.id} tab={tab} selected={tab.id === activeTabId} focusable={tab.id === stop} navigate={navigate} reorder={reorder} />
        ),
      )}
    </div>
  );
}

/** The bar's drop target: a server or a conversation dropped on it opens (or selects) its tab. */
export function useTabDrop(navigate: (path: string) => void) {
  const [highlight, setHighlight] = useState(false);
  return {
    highlight,
    handlers: {
      onDragOver(event: DragEvent<HTMLElement>) {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        if (carriesTabPayload(event.dataTransfer)) setHighlight(true);
      },
      onDragLeave(event: DragEvent<HTMLElement>) {
        const to = event.relatedTarget as Node | null;
        if (!to || !event.currentTarget.contains(to)) setHighlight(false);
      },
      onDrop(event: DragEvent<HTMLElement>) {
        setHighlight(false);
        const target = readDrop(event.dataTransfer);
        if (!target) return;
        event.preventDefault();
        if ('serverId' in target) openServerTab(target.serverId, navigate);
        else openDmTab(target.userId, navigate);
      },
    },
  };
}
