// The messaging pane's view of the window: whether the layout is narrow and
// whether an on-screen keyboard takes part of it, and the scroll bookkeeping
// a conversation view keeps beside its list.
import { useCallback, useEffect, useRef, useState } from 'react';

const NARROW_PX = 768;
const RESIZE_SETTLE_MS = 100;
const KEYBOARD_PX = 150;
const FOCUS_DELAY_MS = 150;

export interface MobileViewport {
  isMobile: boolean;
  isKeyboardVisible: boolean;
  initialViewportHeight: number | null;
  viewportHeight: number;
}

function narrow(): boolean {
  return typeof window !== 'undefined' && window.innerWidth < NARROW_PX;
}

export function useMobileViewport(): MobileViewport {
  const [isMobile, setMobile] = useState(narrow);
  const [initialViewportHeight, setInitialHeight] = useState<number | null>(() => (narrow() ? window.innerHeight : null));
  const [viewportHeight, setViewportHeight] = useState(() => (typeof window === 'undefined' ? 0 : (window.visualViewport?.height ?? window.innerHeight)));

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        const now = narrow();
        setMobile(now);
        if (now) setInitialHeight((known) => known ?? window.innerHeight);
      }, RESIZE_SETTLE_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, []);

  useEffect(() => {
    const visual = window.visualViewport;
    if (!visual) return;
    const track = () => setViewportHeight(visual.height);
    visual.addEventListener('resize', track);
    visual.addEventListener('scroll', track);
    return () => {
      visual.removeEventListener('resize', track);
      visual.removeEventListener('scroll', track);
    };
  }, []);

  const isKeyboardVisible = isMobile && initialViewportHeight !== null && initialViewportHeight - viewportHeight > KEYBOARD_PX;
  return { isMobile, isKeyboardVisible, initialViewportHeight, viewportHeight };
}

const APPLE_TOUCH = /iPhone|iPad|iPod/;

/**
 * Scroll bookkeeping of a conversation view: whether its place was restored,
 * whether the user scrolled, whether the view is at the bottom, whether the
 * jump button shows; `scrollToBottom` resets them and, on a narrow layout
 * with the keyboard up, gives the message box the focus back.
 */
export function useScrollManagement(channelId: string | null, _messages: readonly unknown[], _initialLoading: boolean, isNarrow: boolean, isKeyboardVisible: boolean) {
  const hasRestoredPosition = useRef(false);
  const userHasScrolled = useRef(false);
  const isAtBottomRef = useRef(true);
  const scrollButtonVisibleRef = useRef(false);

  useEffect(() => {
    hasRestoredPosition.current = false;
    userHasScrolled.current = false;
    isAtBottomRef.current = true;
    scrollButtonVisibleRef.current = false;
  }, [channelId]);

  const scrollToBottom = useCallback(() => {
    isAtBottomRef.current = true;
    userHasScrolled.current = false;
    scrollButtonVisibleRef.current = false;
    if (!isNarrow || !isKeyboardVisible) return;
    setTimeout(() => {
      document.querySelector<HTMLTextAreaElement>('textarea')?.focus();
      if (APPLE_TOUCH.test(navigator.userAgent)) window.scrollTo(0, 0);
    }, FOCUS_DELAY_MS);
  }, [isNarrow, isKeyboardVisible]);

  return { hasRestoredPosition, userHasScrolled, isAtBottomRef, scrollButtonVisibleRef, scrollToBottom };
}
