// Jumps to a message: the window event "scrollToMessage" from pins, search and
// links of an open view, and the `msg` query parameter of a channel route,
// which loads the history around the message first when it is not loaded.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { jumpToMessageFetch } from '../../core/messages/index.ts';
import { logger } from '../../core/logger.ts';

const log = logger('ChannelJump');

export const HIGHLIGHT_MS = 2000;
export const REPEAT_WINDOW_MS = 3000;
const LOOK_EVERY_MS = 50;
const LOOK_TIMES = 60;

/** Remembers handled ids so one message asked for twice within 3 s is handled once. */
export function createRepeatGuard(windowMs = REPEAT_WINDOW_MS, now: () => number = Date.now) {
  let last: { id: string; at: number } | null = null;
  return (id: string): boolean => {
    const at = now();
    if (last && last.id === id && at - last.at < windowMs) return false;
    last = { id, at };
    return true;
  };
}

export interface ScrollToMessageDetail {
  messageId?: string;
  channelId?: string;
}

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function useMessageJump(
  channelId: string | null,
  getElement: (messageId: string) => HTMLElement | undefined,
  ready: boolean,
  secondary: boolean,
  isDM = false,
) {
  const [highlightedId, setHighlightedId] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const guard = useRef(createRepeatGuard());

  const highlight = useCallback((id: string) => {
    if (timer.current) clearTimeout(timer.current);
    setHighlightedId(id);
    timer.current = setTimeout(() => setHighlightedId((current) => (current === id ? null : current)), HIGHLIGHT_MS);
  }, []);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  /** Scrolls a rendered message to the centre and highlights it; false when it is not rendered. */
  const scrollToMessage = useCallback(
    (id: string): boolean => {
      const element = getElement(id);
      if (!element) return false;
      element.scrollIntoView({ behavior: 'smooth', block: 'center' });
      highlight(id);
      return true;
    },
    [getElement, highlight],
  );

  useEffect(() => {
    if (!channelId) return;
    let cancelled = false;
    const onEvent = (event: Event) => {
      const detail = (event as CustomEvent<ScrollToMessageDetail>).detail ?? {};
      const id = detail.messageId;
      if (!id || (detail.channelId && detail.channelId !== channelId)) return;
      if (!guard.current(id)) return;
      void (async () => {
        for (let tries = 0; tries < LOOK_TIMES && !cancelled; tries += 1) {
          if (scrollToMessage(id)) return;
          await wait(LOOK_EVERY_MS);
        }
      })();
    };
    window.addEventListener('scrollToMessage', onEvent);
    return () => {
      cancelled = true;
      window.removeEventListener('scrollToMessage', onEvent);
    };
  }, [channelId, scrollToMessage]);

  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  /** Scrolls to a message, loading the history around it first when it is not rendered. */
  const jumpTo = useCallback(
    async (id: string): Promise<boolean> => {
      if (scrollToMessage(id)) return true;
      if (!channelId) return false;
      try {
        await jumpToMessageFetch(channelId, id, isDM);
        await wait(200);
        for (let tries = 0; tries < 4 && alive.current; tries += 1) {
          if (scrollToMessage(id)) return true;
          await wait(300);
        }
      } catch (error) {
        log.error('Deep link jump failed:', error);
      }
      return false;
    },
    [channelId, scrollToMessage, isDM],
  );

  const location = useLocation();
  const navigate = useNavigate();
  const wanted = new URLSearchParams(location.search).get('msg');
  useEffect(() => {
    if (!channelId || !wanted || !ready || secondary) return;
    navigate({ pathname: location.pathname, search: '' }, { replace: true });
    // Removing the query re-runs this effect: the jump is not tied to it and goes on until the view goes.
    setTimeout(() => void jumpTo(wanted), 0);
  }, [channelId, wanted, ready, secondary, location.pathname, navigate, jumpTo]);

  return { highlightedId, scrollToMessage, jumpTo };
}
