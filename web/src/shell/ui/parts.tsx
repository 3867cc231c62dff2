// Small presentation pieces shared by forms, panels and lists: the inline
// status banner, the pager of paged tables and the drop slot of sortable lists.
import type { CSSProperties, DragEvent, ReactNode } from 'react';
import { useLingui } from '@lingui/react/macro';
import { AlertCircle, AlertTriangle, CheckCircle2, ChevronLeft, ChevronRight, Info, X } from 'lucide-react';
import { cx, iconButton } from './controls.ts';
import { PAGE_GAP, pageList } from './pager.ts';
import './parts.css';

export type BannerVariant = 'error' | 'success' | 'warning' | 'info';

/** The banner's box, for other notices that draw the same frame around their own content. */
export const bannerBase = 'k-banner';

/** Icon colour of each variant. */
export const bannerMarks: Record<BannerVariant, string> = {
  error: 'var(--danger)',
  success: 'var(--success)',
  warning: 'var(--warning)',
  info: 'var(--info)',
};

const BANNER_ICONS = { error: AlertCircle, success: CheckCircle2, warning: AlertTriangle, info: Info };

export interface StatusBannerProps {
  variant: BannerVariant;
  icon?: ReactNode;
  children?: ReactNode;
  className?: string;
  onDismiss?: () => void;
}

export function StatusBanner({ variant, icon, children, className = '', onDismiss }: StatusBannerProps) {
  const { t } = useLingui();
  const Icon = BANNER_ICONS[variant];
  return (
    <div className={cx(bannerBase, className)} role="alert">
      <span className="k-banner-icon" aria-hidden="true" style={{ color: bannerMarks[variant] }}>
        {icon ?? <Icon size={16} />}
      </span>
      <p className="k-banner-text">{children}</p>
      {onDismiss ? (
        <button type="button" className={cx(iconButton, 'k-banner-dismiss')} aria-label={t`Dismiss`} onClick={onDismiss}>
          <X size={14} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
}

export interface PagerProps {
  current: number;
  total: number;
  go: (page: number) => void;
}

export function Pager({ current, total, go }: PagerProps) {
  const { t } = useLingui();
  return (
    <nav className="k-pager" aria-label={t`Pages`}>
      <button type="button" className={iconButton} aria-label={t`Previous page`} disabled={current <= 1} onClick={() => go(current - 1)}>
        <ChevronLeft size={15} aria-hidden="true" />
      </button>
      {pageList(current, total).map((entry, i) =>
        entry === PAGE_GAP ? (
          <span key={`gap-${i}`} className="k-pager-gap">
            …
          </span>
        ) : (
          <button
            key={entry}
            type="button"
            className="k-pager-page"
            aria-current={entry === current ? 'page' : undefined}
            onClick={() => go(entry)}
          >
            {entry}
          </button>
        ),
      )}
      <button type="button" className={iconButton} aria-label={t`Next page`} disabled={current >= total} onClick={() => go(current + 1)}>
        <ChevronRight size={15} aria-hidden="true" />
      </button>
    </nav>
  );
}

export interface DropSlotProps {
  active?: boolean;
  onDragOver?: (event: DragEvent<HTMLDivElement>) => void;
  onDrop?: (event: DragEvent<HTMLDivElement>) => void;
  rowHeight?: number;
}

/** Where a dragged row will land: no room while inactive, one row (plus 4 px) while active. */
export function DropSlot({ active = false, onDragOver, onDrop, rowHeight = 32 }: DropSlotProps) {
  const style = { height: active ? rowHeight + 4 : 0, '--row-h': `${rowHeight}px` } as CSSProperties;
  return (
    <div className="k-drop-slot" aria-hidden="true" data-drop-slot="true" data-active={active || undefined} style={style} onDragOver={onDragOver} onDrop={onDrop}>
      <div className="k-drop-bar" />
    </div>
  );
}
