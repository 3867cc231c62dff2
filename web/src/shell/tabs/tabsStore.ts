// The server tab strip's store: the tabs in display order and the selected
// one, persisted across restarts (with the migration of the older form), and
// how the strip follows the route: visiting a server selects or opens its tab,
// visiting conversations reuses one automatic tab.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

export type TabKind = 'server' | 'dm';

export interface Tab {
  id: string;
  kind: TabKind;
  targetId: string;
  /** Server tabs: the channel last shown in the tab. */
  channelId?: string;
  /** Conversation tabs: opened by the user (an unpinned one follows conversation visits). */
  pinned?: boolean;
}

export const TABS_STORAGE_KEY = 'velmor-server-tabs';
export const TABS_VERSION = 2;

export function newTabId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `tab-${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;
}

export function tabLocation(tab: Pick<Tab, 'kind' | 'targetId' | 'channelId'>): string {
  if (tab.kind === 'dm') return `/dm/${tab.targetId}`;
  return tab.channelId ? `/servers/${tab.targetId}/channels/${tab.channelId}` : `/servers/${tab.targetId}`;
}

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

/** A stored tab as this version reads it, or null. */
function readTab(value: unknown): Tab | null {
  if (!isRecord(value) || !isText(value.id) || !isText(value.targetId) || (value.kind !== 'server' && value.kind !== 'dm')) return null;
  const tab: Tab = { id: value.id, kind: value.kind, targetId: value.targetId };
  if (value.kind === 'server' && isText(value.channelId)) tab.channelId = value.channelId;
  if (value.kind === 'dm') tab.pinned = value.pinned === true;
  return tab;
}

export interface PersistedTabs {
  tabs: Tab[];
  activeTabId: string | null;
}

/** The older state held server tabs of {id, serverId, channelId}. */
export function migrateTabs(persisted: unknown, version: number): PersistedTabs {
  const state = isRecord(persisted) ? persisted : {};
  const list = Array.isArray(state.tabs) ? state.tabs : [];
  const tabs =
    version < TABS_VERSION
      ? list.flatMap((old): Tab[] => {
          if (!isRecord(old) || !isText(old.id) || !isText(old.serverId)) return [];
          return [{ id: old.id, kind: 'server', targetId: old.serverId, ...(isText(old.channelId) ? { channelId: old.channelId } : {}) }];
        })
      : list.map(readTab).filter((tab): tab is Tab => tab !== null);
  return { tabs, activeTabId: isText(state.activeTabId) ? state.activeTabId : null };
}

export interface TabsState extends PersistedTabs {
  addTab(kind: TabKind, targetId: string, options?: { channelId?: string; pinned?: boolean }): string;
  closeTab(id: string): void;
  setActive(id: string | null): void;
  syncActiveTabLocation(kind: TabKind, targetId: string, channelId?: string | null): void;
  setTabs(tabs: Tab[]): void;
  findTabByServer(serverId: string): Tab | undefined;
  findTabByDm(userId: string): Tab | undefined;
  findAutoDmTab(): Tab | undefined;
}

export const useTabsStore = create<TabsState>()(
  persist(
    (set, get) => ({
      tabs: [],
      activeTabId: null,
      addTab(kind, targetId, options = {}) {
        const tab: Tab = { id: newTabId(), kind, targetId };
        if (kind === 'server' && options.channelId) tab.channelId = options.channelId;
        if (kind === 'dm') tab.pinned = options.pinned === true;
        set((state) => ({ tabs: [...state.tabs, tab], activeTabId: tab.id }));
        return tab.id;
      },
      closeTab(id) {
        const { tabs, activeTabId } = get();
        const at = tabs.findIndex((tab) => tab.id === id);
        if (at < 0) return;
        const rest = tabs.filter((tab) => tab.id !== id);
        const active = activeTabId === id ? (rest[at]?.id ?? rest[at - 1]?.id ?? null) : activeTabId;
        set({ tabs: rest, activeTabId: active });
      },
      setActive(id) {
        set({ activeTabId: id });
      },
      syncActiveTabLocation(kind, targetId, channelId) {
        const { activeTabId } = get();
        if (!activeTabId) return;
        set((state) => ({
          tabs: state.tabs.map((tab) => {
            if (tab.id !== activeTabId) return tab;
            const next: Tab = { ...tab, kind, targetId };
            delete next.channelId;
            if (kind === 'server' && channelId) next.channelId = channelId;
            return next;
          }),
        }));
      },
      setTabs(tabs) {
        set({ tabs });
      },
      findTabByServer: (serverId) => get().tabs.find((tab) => tab.kind === 'server' && tab.targetId === serverId),
      findTabByDm: (userId) => get().tabs.find((tab) => tab.kind === 'dm' && tab.targetId === userId),
      findAutoDmTab: () => get().tabs.find((tab) => tab.kind === 'dm' && !tab.pinned),
    }),
    {
      name: TABS_STORAGE_KEY,
      version: TABS_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ tabs: state.tabs, activeTabId: state.activeTabId }),
      migrate: (persisted, version) => migrateTabs(persisted, version) as unknown as TabsState,
      // A stored state of this version is read as carefully as an older one.
      merge: (persisted, current) => ({ ...current, ...migrateTabs(persisted, TABS_VERSION) }),
    },
  ),
);

export type RouteTarget = { kind: 'server'; targetId: string; channelId?: string } | { kind: 'dm'; targetId: string } | null;

/** Pages under /servers/ that are not a server. */
const NOT_A_SERVER = new Set(['discover']);

/** What a path shows: a server (with its channel), a conversation, or neither. */
export function routeTarget(path: string): RouteTarget {
  if (NOT_A_SERVER.has(path.split('/')[2] ?? '')) return null;
  const channel = /^\/servers\/([^/]+)\/channels\/([^/]+)\/?$/.exec(path);
  if (channel) return { kind: 'server', targetId: channel[1], channelId: channel[2] };
  const server = /^\/servers\/([^/]+)(?:\/.*)?$/.exec(path);
  if (server) return { kind: 'server', targetId: server[1] };
  const dm = /^\/dm\/([^/]+)\/?$/.exec(path);
  if (dm) return { kind: 'dm', targetId: dm[1] };
  return null;
}

/** Brings the strip in line with the page on screen. */
export function followRoute(path: string): void {
  const store = useTabsStore.getState();
  const target = routeTarget(path);
  if (!target) {
    if (store.activeTabId !== null) store.setActive(null);
    return;
  }
  if (target.kind === 'server') {
    const tab = store.findTabByServer(target.targetId);
    if (!tab) {
      store.addTab('server', target.targetId, { channelId: target.channelId });
      return;
    }
    if (store.activeTabId !== tab.id) store.setActive(tab.id);
    if (tab.channelId !== target.channelId) useTabsStore.getState().syncActiveTabLocation('server', target.targetId, target.channelId);
    return;
  }
  const tab = store.findTabByDm(target.targetId);
  if (tab) {
    if (store.activeTabId !== tab.id) store.setActive(tab.id);
    return;
  }
  const auto = store.findAutoDmTab();
  if (!auto) {
    store.addTab('dm', target.targetId, { pinned: false });
    return;
  }
  store.setActive(auto.id);
  if (auto.targetId !== target.targetId) useTabsStore.getState().syncActiveTabLocation('dm', target.targetId);
}

/** Closes a tab; when it was selected, goes where the newly selected tab is, or to the dashboard. */
export function closeTabAndFollow(id: string, navigate: (path: string) => void): void {
  const store = useTabsStore.getState();
  const wasActive = store.activeTabId === id;
  store.closeTab(id);
  if (!wasActive) return;
  const { tabs, activeTabId } = useTabsStore.getState();
  const next = tabs.find((tab) => tab.id === activeTabId);
  navigate(next ? tabLocation(next) : '/dashboard');
}

/** Selects the server's tab (or opens one) and goes there. */
export function openServerTab(serverId: string, navigate: (path: string) => void): void {
  const store = useTabsStore.getState();
  const tab = store.findTabByServer(serverId);
  if (tab) {
    store.setActive(tab.id);
    navigate(tabLocation(tab));
  } else {
    store.addTab('server', serverId);
    navigate(`/servers/${serverId}`);
  }
}

/** Selects the user's tab (or opens a pinned one) and goes to the conversation. */
export function openDmTab(userId: string, navigate: (path: string) => void): void {
  const store = useTabsStore.getState();
  const tab = store.findTabByDm(userId);
  if (tab) store.setActive(tab.id);
  else store.addTab('dm', userId, { pinned: true });
  navigate(`/dm/${userId}`);
}
