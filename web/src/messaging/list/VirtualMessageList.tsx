// The scrolling stream of a conversation. It renders every item its host
// builds (the buffer keeps that to its window of at most 200 messages), loads
// older and newer history as the reader nears either end, keeps the reader's
// place across prepends and height changes, sticks to the bottom while the
// reader is there, and saves the place per channel so that coming back to a
// channel lands where the reader left it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { useSnapshot } from 'valtio';
import { Trans } from '@lingui/react/macro';
import { getScrollPosition, saveScrollPosition } from '../../core/messages/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { cx } from '../../shell/ui/index.ts';
import type { MessageGroup as Group, MessageGroupItem } from '../groups/groupMessagesByDay.ts';
import { MessageGroup } from '../groups/MessageGroup.tsx';
import type { BatchReactions } from '../groups/reactions.ts';
import { useMessageListContext } from './context.tsx';
import { useRovingRows } from './rovingRows.ts';
import { ChannelIntro, DateDivider, SkeletonRows, StartLabel, UnreadDivider } from './parts.tsx';
import {
  ENTER_BOTTOM_PX,
  LOAD_GUARD_MS,
  LOAD_NEWER_PX,
  LOAD_OLDER_PX,
  NEWER_SENTINEL_MAX_PX,
  SENTINEL_MARGIN_PX,
  findTopVisibleIndex,
  initialPlacement,
  nextAtBottom,
  prependAnchorKey,
  prependOutcome,
  type PrependSnapshot,
} from './scrollPlace.ts';
import './messageList.css';

/** An item of the list: the built-in kinds, or a kind of the host's drawn by `renderCustomItem`. */
export type ListItem =
  | MessageGroupItem
  | { type: 'group'; group: Group; key: string }
  | { type: 'load-more' | 'load-more-newer' | 'unread-divider'; key: string }
  | { type: string; key: string; [field: string]: unknown };

export interface VirtualMessageListProps {
  items: readonly ListItem[];
  isLoadingOlder?: boolean;
  isLoadingNewer?: boolean;
  /** Older history exists. */
  hasMore?: boolean;
  /** Newer history exists beyond the list's end. */
  hasNewer?: boolean;
  /** May answer a promise: when it settles without new items, the list may ask again at once. */
  onLoadOlder?: () => void | Promise<unknown>;
  onLoadNewer?: () => void | Promise<unknown>;
  onAtBottomChange?: (atBottom: boolean) => void;
  highlightedMessageId?: string | null;
  batchReactions?: BatchReactions | null;
  scrollToBottomRef?: MutableRefObject<(() => boolean) | null>;
  recheckSentinelsRef?: MutableRefObject<(() => void) | null>;
  renderCustomItem?: (item: ListItem) => ReactNode;
  /** The buffer's first page is in. */
  readyToLoad?: boolean;
  plateMessageId?: string | null;
  className?: string;
}

interface TopItem {
  key: string;
  offset: number;
}

interface ListState {
  positioned: boolean;
  atBottom: boolean;
  selfScroll: boolean;
  topItem: TopItem | null;
  snapshot: PrependSnapshot | null;
  guardOlder: boolean;
  guardNewer: boolean;
  lastKey: string | undefined;
  items: readonly ListItem[] | null;
  place: [number, boolean, number, string | null, number] | null;
}

const escapeKey = (key: string) => (typeof CSS !== 'undefined' && CSS.escape ? CSS.escape(key) : key.replace(/["\\]/g, '\\$&'));

export function VirtualMessageList(props: VirtualMessageListProps) {
  const {
    items,
    isLoadingOlder = false,
    isLoadingNewer = false,
    hasMore = false,
    hasNewer = false,
    highlightedMessageId = null,
    batchReactions = null,
    renderCustomItem,
    readyToLoad = true,
    plateMessageId = null,
    className,
  } = props;
  const context = useMessageListContext();
  const channelId = context.channelId;
  const scrollerRef = useRef<HTMLDivElement>(null);
  useRovingRows(scrollerRef);
  const streamRef = useRef<HTMLDivElement>(null);
  const [topSentinel, setTopSentinel] = useState<HTMLDivElement | null>(null);
  const [bottomSentinel, setBottomSentinel] = useState<HTMLDivElement | null>(null);
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const state = useRef<ListState>({
    positioned: false,
    atBottom: true,
    selfScroll: false,
    topItem: null,
    snapshot: null,
    guardOlder: false,
    guardNewer: false,
    lastKey: undefined,
    items: null,
    place: null,
  });
  const guardTimers = useRef<{ older?: ReturnType<typeof setTimeout>; newer?: ReturnType<typeof setTimeout> }>({});

  // --- measuring -------------------------------------------------------------------

  const contentTop = useCallback((element: HTMLElement): number => (streamRef.current?.offsetTop ?? 0) + element.offsetTop, []);
  const itemElement = useCallback(
    (key: string): HTMLElement | null => streamRef.current?.querySelector<HTMLElement>(`:scope > [data-item-key="${escapeKey(key)}"]`) ?? null,
    [],
  );
  const topVisible = useCallback((): TopItem | null => {
    const stream = streamRef.current;
    const scroller = scrollerRef.current;
    if (!stream || !scroller) return null;
    const children = stream.children;
    const offset = scroller.scrollTop;
    const index = findTopVisibleIndex(
      children.length,
      (i) => {
        const child = children[i] as HTMLElement;
        return { top: contentTop(child), height: child.offsetHeight };
      },
      offset,
    );
    if (index < 0) return null;
    const child = children[index] as HTMLElement;
    const key = child.dataset.itemKey;
    return key ? { key, offset: contentTop(child) - offset } : null;
  }, [contentTop]);

  // --- moving ----------------------------------------------------------------------

  const setScroll = useCallback((top: number) => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const before = scroller.scrollTop;
    scroller.scrollTop = top;
    if (scroller.scrollTop !== before) state.current.selfScroll = true;
  }, []);

  /** `report` tells the host even when nothing changed (the first placement of a list). */
  const setAtBottom = useCallback((value: boolean, report = false) => {
    if (state.current.atBottom === value && !report) return;
    state.current.atBottom = value;
    latest.current.onAtBottomChange?.(value);
  }, []);

  const distanceFromBottom = (scroller: HTMLElement) => scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight;

  const savePlace = useCallback(() => {
    const scroller = scrollerRef.current;
    const s = state.current;
    if (!scroller || !channelId || !s.positioned) return;
    const anchor = s.atBottom ? null : s.topItem;
    if (!s.atBottom && !anchor) return;
    s.place = [scroller.scrollTop, s.atBottom, scroller.scrollHeight, anchor?.key ?? null, anchor?.offset ?? 0];
    saveScrollPosition(channelId, ...s.place);
  }, [channelId]);

  // --- loading ---------------------------------------------------------------------

  /** Re-observes a sentinel; filled in once the sentinels exist. */
  const rearmRef = useRef<(which: 'top' | 'bottom') => void>(() => {});

  const releaseGuard = useCallback((which: 'older' | 'newer') => {
    const s = state.current;
    clearTimeout(guardTimers.current[which]);
    if (which === 'older') s.guardOlder = false;
    else s.guardNewer = false;
    // A sentinel still inside its margin fires again once observed afresh.
    rearmRef.current(which === 'older' ? 'top' : 'bottom');
  }, []);

  /**
   * One load per direction until the items change or the guard period ends;
   * also when the host's load settles without changing them (refused or
   * answered by a load already under way).
   */
  const fire = useCallback(
    (which: 'older' | 'newer', load: (() => void | Promise<unknown>) | undefined) => {
      const s = state.current;
      if (which === 'older') s.guardOlder = true;
      else s.guardNewer = true;
      clearTimeout(guardTimers.current[which]);
      guardTimers.current[which] = setTimeout(() => releaseGuard(which), LOAD_GUARD_MS);
      const itemsBefore = s.items;
      const pending = load?.();
      if (pending && typeof pending.then === 'function') {
        const settle = () => {
          const armed = which === 'older' ? s.guardOlder : s.guardNewer;
          if (armed && s.items === itemsBefore) releaseGuard(which);
        };
        pending.then(settle, settle);
      }
    },
    [releaseGuard],
  );

  const tryLoadOlder = useCallback(() => {
    const p = latest.current;
    const s = state.current;
    const scroller = scrollerRef.current;
    if (!scroller || !s.positioned || !(p.readyToLoad ?? true) || p.isLoadingOlder || !p.hasMore || s.guardOlder) return;
    const anchorKey = prependAnchorKey(p.items.map((item) => item.key));
    const anchor = anchorKey ? itemElement(anchorKey) : null;
    s.snapshot = {
      scrollOffset: scroller.scrollTop,
      scrollHeight: scroller.scrollHeight,
      anchorKey: anchor ? anchorKey : null,
      anchorTop: anchor ? contentTop(anchor) : 0,
    };
    fire('older', p.onLoadOlder);
  }, [fire, contentTop, itemElement]);

  const tryLoadNewer = useCallback(
    (fromSentinel: boolean) => {
      const p = latest.current;
      const s = state.current;
      const scroller = scrollerRef.current;
      if (!scroller || !s.positioned || !(p.readyToLoad ?? true) || p.isLoadingNewer || !p.hasNewer || s.guardNewer) return;
      if (fromSentinel && distanceFromBottom(scroller) >= NEWER_SENTINEL_MAX_PX) return;
      fire('newer', p.onLoadNewer);
    },
    [fire],
  );

  // --- positioning, prepends and sticking to the bottom ----------------------------

  const lastKey = items.length > 0 ? items[items.length - 1].key : undefined;
  useLayoutEffect(() => {
    const s = state.current;
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const itemsChanged = s.items !== items;
    s.items = items;
    if (itemsChanged) {
      s.guardOlder = false;
      s.guardNewer = false;
    }

    if (!s.positioned) {
      if (!readyToLoad || items.length === 0) return;
      const placement = initialPlacement({
        hasNewer,
        saved: channelId ? getScrollPosition(channelId) : null,
        topOf: (key) => {
          const element = itemElement(key);
          return element ? contentTop(element) : null;
        },
        scrollHeight: scroller.scrollHeight,
        hasUnreadDivider: items.some((item) => item.key === 'unread-divider'),
      });
      s.positioned = true;
      s.lastKey = lastKey;
      if (placement.kind === 'host') {
        setAtBottom(false, true);
        return;
      }
      if (placement.kind === 'bottom') {
        setScroll(scroller.scrollHeight);
        setAtBottom(true, true);
        return;
      }
      if (placement.kind === 'offset') {
        setScroll(placement.offset);
      } else {
        const divider = itemElement('unread-divider');
        if (divider) setScroll(contentTop(divider) + divider.offsetHeight + 2);
      }
      // A short history cannot leave the bottom, wherever the place asked for.
      setAtBottom(distanceFromBottom(scroller) < ENTER_BOTTOM_PX, true);
      s.topItem = topVisible();
      return;
    }

    if (s.snapshot) {
      const snapshot = s.snapshot;
      const anchor = snapshot.anchorKey ? itemElement(snapshot.anchorKey) : null;
      const outcome = prependOutcome(snapshot, anchor ? contentTop(anchor) : null, scroller.scrollHeight, isLoadingOlder);
      if (!outcome.keep) {
        s.snapshot = null;
        if (outcome.offset !== null) setScroll(outcome.offset);
        if (!s.atBottom) s.topItem = topVisible();
      }
    } else if (lastKey !== s.lastKey && s.atBottom && !hasNewer) {
      scroller.scrollTo({ top: scroller.scrollHeight, behavior: 'smooth' });
    } else if (itemsChanged && !s.atBottom && s.topItem) {
      // History trimmed above the view, or arrived below it: the top row stays put.
      const element = itemElement(s.topItem.key);
      if (element) {
        const now = contentTop(element) - scroller.scrollTop;
        if (Math.abs(now - s.topItem.offset) > 1) setScroll(contentTop(element) - s.topItem.offset);
      }
    }
    s.lastKey = lastKey;
  }, [items, readyToLoad, hasNewer, isLoadingOlder, lastKey, channelId, contentTop, itemElement, setAtBottom, setScroll, topVisible]);

  // Height changes of the content (images, embeds): at the bottom follow it, else keep the top row.
  useEffect(() => {
    const stream = streamRef.current;
    const scroller = scrollerRef.current;
    if (!stream || !scroller || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const s = state.current;
      if (!s.positioned || s.snapshot) return;
      if (s.atBottom) {
        if (!latest.current.hasNewer && distanceFromBottom(scroller) > 0) setScroll(scroller.scrollHeight);
        return;
      }
      if (!s.topItem) return;
      const element = itemElement(s.topItem.key);
      if (!element) return;
      const now = contentTop(element) - scroller.scrollTop;
      if (Math.abs(now - s.topItem.offset) > 1) setScroll(contentTop(element) - s.topItem.offset);
    });
    observer.observe(stream);
    return () => observer.disconnect();
  }, [contentTop, itemElement, setScroll]);

  // --- scroll tracking -------------------------------------------------------------

  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const onScroll = () => {
      const s = state.current;
      if (!s.positioned) return;
      if (s.selfScroll) {
        s.selfScroll = false;
        if (!s.atBottom) s.topItem = topVisible();
        savePlace();
        return;
      }
      const distance = distanceFromBottom(scroller);
      setAtBottom(nextAtBottom(s.atBottom, distance));
      if (!s.atBottom) s.topItem = topVisible();
      savePlace();
      if (scroller.scrollTop < LOAD_OLDER_PX) tryLoadOlder();
      if (distance < LOAD_NEWER_PX) tryLoadNewer(false);
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    scroller.addEventListener('scrollend', onScroll, { passive: true });
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      scroller.removeEventListener('scrollend', onScroll);
    };
  }, [savePlace, setAtBottom, topVisible, tryLoadOlder, tryLoadNewer]);

  // The place is saved once more when the list goes.
  useEffect(
    () => () => {
      const s = state.current;
      if (channelId && s.place) saveScrollPosition(channelId, ...s.place);
      clearTimeout(guardTimers.current.older);
      clearTimeout(guardTimers.current.newer);
    },
    [channelId],
  );

  // --- sentinels -------------------------------------------------------------------

  const observers = useRef<{ top: IntersectionObserver | null; bottom: IntersectionObserver | null }>({ top: null, bottom: null });
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || !topSentinel || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && tryLoadOlder(), {
      root: scroller,
      rootMargin: `${SENTINEL_MARGIN_PX}px 0px 0px 0px`,
    });
    observer.observe(topSentinel);
    const slot = observers.current;
    slot.top = observer;
    return () => {
      observer.disconnect();
      slot.top = null;
    };
  }, [topSentinel, tryLoadOlder]);
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || !bottomSentinel || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && tryLoadNewer(true), {
      root: scroller,
      rootMargin: `0px 0px ${SENTINEL_MARGIN_PX}px 0px`,
    });
    observer.observe(bottomSentinel);
    const slot = observers.current;
    slot.bottom = observer;
    return () => {
      observer.disconnect();
      slot.bottom = null;
    };
  }, [bottomSentinel, tryLoadNewer]);

  /** Observe a sentinel afresh, so that one still inside its margin fires again. */
  const rearm = useCallback(
    (which: 'top' | 'bottom') => {
      const observer = observers.current[which];
      const element = which === 'top' ? topSentinel : bottomSentinel;
      if (!observer || !element) return;
      observer.unobserve(element);
      requestAnimationFrame(() => observer.observe(element));
    },
    [topSentinel, bottomSentinel],
  );
  useEffect(() => {
    rearmRef.current = rearm;
  }, [rearm]);
  const wasLoading = useRef({ older: isLoadingOlder, newer: isLoadingNewer, ready: readyToLoad });
  useEffect(() => {
    const was = wasLoading.current;
    if (was.older && !isLoadingOlder) rearm('top');
    if (was.newer && !isLoadingNewer) rearm('bottom');
    if (!was.ready && readyToLoad) {
      rearm('top');
      rearm('bottom');
    }
    wasLoading.current = { older: isLoadingOlder, newer: isLoadingNewer, ready: readyToLoad };
  }, [isLoadingOlder, isLoadingNewer, readyToLoad, rearm]);

  // --- the host's handles ----------------------------------------------------------

  const { scrollToBottomRef, recheckSentinelsRef } = props;
  useEffect(() => {
    if (scrollToBottomRef) {
      scrollToBottomRef.current = () => {
        const scroller = scrollerRef.current;
        if (!scroller || latest.current.items.length === 0) return false;
        scroller.scrollTo({ top: scroller.scrollHeight, behavior: 'smooth' });
        setAtBottom(true);
        return true;
      };
    }
    if (recheckSentinelsRef) {
      recheckSentinelsRef.current = () => {
        rearm('top');
        rearm('bottom');
      };
    }
  }, [scrollToBottomRef, recheckSentinelsRef, setAtBottom, rearm]);

  // --- rendering -------------------------------------------------------------------

  const server = context.currentServer;
  const serverChannels = useSnapshot(serverStoreState).serverChannels;
  const channel = !context.isDM && server && channelId ? serverChannels[server.id]?.find((entry) => entry.id === channelId) : undefined;
  const hasStartItem = items.some((item) => item.type === 'start');

  const topContent = (): ReactNode => {
    if (!readyToLoad || hasMore) return <SkeletonRows count={6} seedOffset={100} />;
    if (channel && (channel.type === 'text' || channel.type === 'announcement')) return <ChannelIntro name={channel.name} announcement={channel.type === 'announcement'} />;
    if (context.isDM && hasStartItem) return null;
    return <StartLabel />;
  };

  const renderItem = (item: ListItem): ReactNode => {
    switch (item.type) {
      case 'load-more':
        return (
          <div key={item.key} data-item-key={item.key} ref={setTopSentinel} className="ml-sentinel">
            {topContent()}
          </div>
        );
      case 'load-more-newer':
        return (
          <div key={item.key} data-item-key={item.key} ref={setBottomSentinel} className="ml-sentinel">
            {isLoadingNewer ? <SkeletonRows count={4} seedOffset={200} /> : hasNewer ? <NewerLabel /> : null}
          </div>
        );
      case 'date':
        return (
          <div key={item.key} data-item-key={item.key}>
            <DateDivider timestamp={(item as { timestamp?: string }).timestamp} />
          </div>
        );
      case 'unread-divider':
        return (
          <div key={item.key} data-item-key={item.key}>
            <UnreadDivider />
          </div>
        );
      case 'messages':
      case 'group':
        return (
          <div key={item.key} data-item-key={item.key}>
            <MessageGroup
              group={(item as { group: Group }).group}
              highlightedMessageId={highlightedMessageId}
              batchReactions={batchReactions}
              plateMessageId={plateMessageId}
            />
          </div>
        );
      default: {
        const custom = renderCustomItem?.(item);
        return custom === undefined || custom === null ? null : (
          <div key={item.key} data-item-key={item.key}>
            {custom}
          </div>
        );
      }
    }
  };

  return (
    <div className={cx('ml-scroller', className)} ref={scrollerRef} data-testid="message-list" role="log" aria-live="polite">
      <div className="ml-stream" ref={streamRef}>
        {items.map(renderItem)}
      </div>
    </div>
  );
}

function NewerLabel() {
  return (
    <div className="ml-newer">
      <Trans>Scroll for newer messages</Trans>
    </div>
  );
}
