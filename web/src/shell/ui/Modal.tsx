// The one dialog window of the client. Rendered into the body (never clipped
// by the view that opens it), stacked: Escape closes only the top-most modal,
// the page stays locked until the last one closes, the focus is trapped inside
// and given back to the opener afterwards.
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useLingui } from '@lingui/react/macro';
import { X } from 'lucide-react';
import { DRAG_REGION_ATTRIBUTE, IS_WEB, startWindowDrag } from '../desktop.ts';
import { cx, iconButton, modalButtonOverride } from './controls.ts';
import { rememberFocus, returnFocus } from './focusReturn.ts';

export type ModalSize = 'sm' | 'md' | 'lg' | 'xl' | 'full';

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  title?: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  headerActions?: ReactNode;
  size?: ModalSize;
  dismissable?: boolean;
  bare?: boolean;
  fullScreenOnMobile?: boolean;
  className?: string;
  bodyClassName?: string;
  'aria-label'?: string;
}

// --- module-wide stack and page lock ---

const stack: symbol[] = [];
/** Escape events already acted on, so no second modal reacts to the same press. */
const handledKeys = new WeakSet<Event>();
/** The body's own values, recorded when the first modal opened. */
let savedBody: { overflow: string; paddingRight: string } | null = null;

function lockPage(): void {
  if (savedBody) return;
  const body = document.body;
  savedBody = { overflow: body.style.overflow, paddingRight: body.style.paddingRight };
  body.style.overflow = 'hidden';
  const scrollbar = window.innerWidth - document.documentElement.clientWidth;
  if (scrollbar > 0) body.style.paddingRight = `${scrollbar}px`;
}

function unlockPage(): void {
  // The values go back only with the last modal, whatever order they close in.
  if (stack.length > 0 || !savedBody) return;
  document.body.style.overflow = savedBody.overflow;
  document.body.style.paddingRight = savedBody.paddingRight;
  savedBody = null;
}

const FOCUSABLE = 'a[href], button:not([disabled]), textarea:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusableIn(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.getClientRects().length > 0 || el === document.activeElement,
  );
}

/** The element under the pointer outside the modal's own layer. */
function elementBeneath(backdrop: HTMLElement, x: number, y: number): Element | null {
  const stackAt = document.elementsFromPoint(x, y);
  return stackAt.find((el) => !backdrop.contains(el) && el !== backdrop) ?? null;
}

interface ScrollState {
  scrolled: boolean;
  atEnd: boolean;
}

function measure(body: HTMLElement): ScrollState {
  const overflows = body.scrollHeight - body.clientHeight > 1;
  return {
    scrolled: overflows && body.scrollTop > 1,
    atEnd: !overflows || body.scrollTop + body.clientHeight >= body.scrollHeight - 1,
  };
}

export function Modal(props: ModalProps) {
  if (!props.isOpen) return null;
  return <OpenModal {...props} />;
}

function OpenModal({
  onClose,
  title,
  subtitle,
  children,
  footer,
  headerActions,
  size = 'md',
  dismissable = true,
  bare = false,
  fullScreenOnMobile = false,
  className = '',
  bodyClassName = '',
  'aria-label': ariaLabel,
}: ModalProps) {
  const { t } = useLingui();
  const titleId = useId();
  const panelRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const backdropRef = useRef<HTMLDivElement>(null);
  // Read at the moment of the event: a busy form may change them while open.
  const onCloseRef = useRef(onClose);
  const dismissableRef = useRef(dismissable);
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
    dismissableRef.current = dismissable;
  });
  const [scroll, setScroll] = useState<ScrollState>({ scrolled: false, atEnd: true });
  // Taken at the first render: a field with autofocus inside takes the focus before any effect runs.
  const [opener] = useState(() => rememberFocus());

  useEffect(() => {
    const token = Symbol('modal');
    stack.push(token);
    lockPage();

    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        if (handledKeys.has(event) || stack[stack.length - 1] !== token || !dismissableRef.current) return;
        handledKeys.add(event);
        event.stopImmediatePropagation();
        onCloseRef.current();
        return;
      }
      if (event.key !== 'Tab' || stack[stack.length - 1] !== token) return;
      const panel = panelRef.current;
      if (!panel) return;
      const items = focusableIn(panel);
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      } else if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      }
    };
    document.addEventListener('keydown', onKey);

    const frame = requestAnimationFrame(() => {
      const panel = panelRef.current;
      if (!panel) return;
      const target = panel.querySelector<HTMLElement>('[data-autofocus]') ?? panel;
      target.focus({ preventScroll: true });
    });

    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('keydown', onKey);
      const at = stack.indexOf(token);
      if (at >= 0) stack.splice(at, 1);
      unlockPage();
      returnFocus(opener);
    };
  }, [opener]);

  const remeasure = useCallback(() => {
    const body = bodyRef.current;
    if (!body) return;
    const next = measure(body);
    setScroll((prev) => (prev.scrolled === next.scrolled && prev.atEnd === next.atEnd ? prev : next));
  }, []);

  useEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    remeasure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(remeasure);
    observer.observe(body);
    if (body.firstElementChild) observer.observe(body.firstElementChild);
    return () => observer.disconnect();
  }, [remeasure, children]);

  const onBackdropDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (!IS_WEB && event.button === 0 && backdropRef.current) {
      const beneath = elementBeneath(backdropRef.current, event.clientX, event.clientY);
      const region = beneath?.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
      if (region && region.getAttribute(DRAG_REGION_ATTRIBUTE) !== 'false') {
        event.preventDefault();
        startWindowDrag();
        return;
      }
    }
    if (dismissableRef.current) onCloseRef.current();
  };

  return createPortal(
    <div
      ref={backdropRef}
      className={cx('k-modal-backdrop', fullScreenOnMobile && 'k-modal-mobile-full')}
      onMouseDown={onBackdropDown}
      data-modal-backdrop=""
    >
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        aria-labelledby={title ? titleId : undefined}
        aria-label={title ? undefined : ariaLabel}
        className={cx('k-modal-panel', modalButtonOverride, `k-modal-${size}`, className)}
      >
        {title ? (
          <div className={cx('k-modal-header', subtitle ? 'k-has-subtitle' : '', scroll.scrolled && 'k-scrolled')}>
            <div className="k-modal-titles">
              <h2 id={titleId} className="k-modal-title">
                {title}
              </h2>
              {subtitle ? <div className="k-modal-subtitle">{subtitle}</div> : null}
            </div>
            {headerActions}
            <button type="button" className={iconButton} aria-label={t`Close`} disabled={!dismissable} onClick={() => onCloseRef.current()}>
              <X size={20} aria-hidden="true" />
            </button>
          </div>
        ) : null}
        <div ref={bodyRef} className={cx('k-modal-body', bare && 'k-bare', bodyClassName)} onScroll={remeasure}>
          {children}
        </div>
        {footer ? <div className={cx('k-modal-footer', scroll.atEnd && 'k-at-end')}>{footer}</div> : null}
      </div>
    </div>,
    document.body,
  );
}
