// The one context menu of the window: any module opens it at the pointer with
// a function that renders its items. Placed from fixed size estimates so it
// stays inside the window; closed by a press outside, Escape or a scroll
// behind it.
import { useEffect, useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useLingui } from '@lingui/react/macro';
import { proxy, ref, useSnapshot } from 'valtio';
import { cx, MENU_POP_MS, menuPanel, menuPopIn, menuPopOut, useFocusReturnWhile, useHeldWhileLeaving, usePresence } from '../ui/index.ts';
import { MENU_ITEM_SELECTOR, moveMenuFocus } from './menuFocus.ts';

export const CONTEXT_MENU_WIDTH = 208;
export const CONTEXT_MENU_HEIGHT = 320;
const EDGE_MARGIN = 8;
const CONTEXT_MENU_LAYER = 100000;

type MenuContent = () => ReactNode;

export const contextMenuState = proxy({
  isOpen: false,
  x: 0,
  y: 0,
  content: null as MenuContent | null,
});

/** What opens a menu: a pointer event, or a point with a no-op preventDefault. */
export interface MenuAnchor {
  clientX: number;
  clientY: number;
  preventDefault(): void;
}

export function openContextMenu(event: MenuAnchor, content: MenuContent): void {
  event.preventDefault();
  contextMenuState.x = event.clientX;
  contextMenuState.y = event.clientY;
  contextMenuState.content = ref(content);
  contextMenuState.isOpen = true;
}

export function closeContextMenu(): void {
  contextMenuState.isOpen = false;
  contextMenuState.content = null;
}

/** Where the menu goes for a point, kept 8 px inside the viewport by its estimated size. */
export function placeContextMenu(x: number, y: number, viewport: { width: number; height: number }): { x: number; y: number } {
  let left = x;
  let top = y;
  if (left + CONTEXT_MENU_WIDTH > viewport.width) left = viewport.width - CONTEXT_MENU_WIDTH - EDGE_MARGIN;
  if (top + CONTEXT_MENU_HEIGHT > viewport.height) top = viewport.height - CONTEXT_MENU_HEIGHT - EDGE_MARGIN;
  if (left < EDGE_MARGIN) left = EDGE_MARGIN;
  if (top < EDGE_MARGIN) top = EDGE_MARGIN;
  return { x: left, y: top };
}

export function ContextMenuHost() {
  const { isOpen, x, y, content } = useSnapshot(contextMenuState);
  const { t } = useLingui();
  const menuRef = useRef<HTMLDivElement>(null);
  const point = useMemo(() => placeContextMenu(x, y, { width: window.innerWidth, height: window.innerHeight }), [x, y]);
  const items = content ? content() : null;
  const visible = isOpen && items !== null && items !== undefined && items !== false;
  useFocusReturnWhile(visible, menuRef);
  const presence = usePresence(visible, MENU_POP_MS);
  const shown = useHeldWhileLeaving({ items, point }, presence);

  useEffect(() => {
    if (!visible) return;
    const onPress = (event: MouseEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) closeContextMenu();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeContextMenu();
    };
    const onScroll = (event: Event) => {
      if (!(event.target instanceof Node && menuRef.current?.contains(event.target))) closeContextMenu();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    document.addEventListener('scroll', onScroll, true);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('scroll', onScroll, true);
    };
  }, [visible]);

  // The items are taken once when the menu opens, and the first gets the focus.
  useLayoutEffect(() => {
    if (!visible || !menuRef.current) return;
    const menu = menuRef.current;
    const list = [...menu.querySelectorAll<HTMLElement>(MENU_ITEM_SELECTOR)];
    list[0]?.focus();
    const onKey = (event: KeyboardEvent) => moveMenuFocus(event, list);
    menu.addEventListener('keydown', onKey);
    return () => menu.removeEventListener('keydown', onKey);
  }, [visible, content]);

  if (!presence.mounted) return null;
  return createPortal(
    <div
      ref={menuRef}
      role="menu"
      aria-label={t`Context menu`}
      className={cx(menuPanel, presence.leaving ? menuPopOut : menuPopIn)}
      data-testid="context-menu"
      style={{ position: 'fixed', left: shown.point.x, top: shown.point.y, zIndex: CONTEXT_MENU_LAYER, borderRadius: 10, background: 'var(--bg-float)' }}
      onAnimationEnd={presence.onAnimationEnd}
    >
      {shown.items}
    </div>,
    document.body,
  );
}
