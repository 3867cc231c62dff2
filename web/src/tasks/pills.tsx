// Status, priority and due-date pills of the task views.
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { isSettled, localDayOf } from '../core/tasks/index.ts';

export function statusLabel(value: unknown): string | null {
  switch (value) {
    case 'backlog':
      return t`Backlog`;
    case 'todo':
      return t`To do`;
    case 'in_progress':
      return t`In progress`;
    case 'review':
      return t`Review`;
    case 'done':
    case 'completed':
      return t`Done`;
    case 'cancelled':
      return t`Cancelled`;
    default:
      return typeof value === 'string' && value ? value : null;
  }
}

export function StatusPill({ value }: { value: unknown }) {
  const label = statusLabel(value);
  if (!label) return <span className="tk-pill tk-pill--empty">—</span>;
  return <span className={`tk-pill tk-status tk-status--${String(value)}`}>{label}</span>;
}

export function priorityLabel(value: unknown): string | undefined {
  switch (value) {
    case 'low':
      return t`Low`;
    case 'medium':
      return t`Medium`;
    case 'high':
      return t`High`;
    case 'urgent':
      return t`Urgent`;
    default:
      return undefined;
  }
}

export function PriorityPill({ value, settled = false }: { value: unknown; settled?: boolean }) {
  const label = priorityLabel(value);
  if (!label) return <span className="tk-pill tk-pill--empty">—</span>;
  return <span className={`tk-pill tk-priority tk-priority--${String(value)}${settled ? ' tk-pill--muted' : ''}`}>{label}</span>;
}

function CalendarGlyph() {
  return (
    <svg width="12" height="12" viewBox="0 0 16 16" aria-hidden="true" className="tk-pill__icon">
      <rect x="2" y="3" width="12" height="11" rx="2" fill="none" stroke="currentColor" strokeWidth="1.5" />
      <path d="M2 7h12M5 1.5v3M11 1.5v3" stroke="currentColor" strokeWidth="1.5" />
    </svg>
  );
}

export function dueText(day: number, locale: string | undefined, now: Date = new Date()): string {
  const date = new Date(day);
  const sameYear = date.getFullYear() === now.getFullYear();
  return date.toLocaleDateString(locale, sameYear ? { day: 'numeric', month: 'short' } : { day: 'numeric', month: 'short', year: 'numeric' });
}

export function DuePill({
  value,
  locale,
  icon = false,
  settled = false,
  now = new Date(),
}: {
  value: unknown;
  locale?: string;
  icon?: boolean;
  settled?: boolean;
  now?: Date;
}) {
  const day = localDayOf(value);
  if (day === null) return <span className="tk-pill tk-pill--empty">—</span>;
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const overdue = day < today && !settled;
  const isToday = day === today;
  const emphasised = (overdue || isToday) && !settled;
  return (
    <span className={`tk-pill tk-due${emphasised ? ' tk-due--alert' : ''}`} data-overdue={overdue || undefined}>
      {icon && <CalendarGlyph />}
      {isToday ? <Trans>Today</Trans> : dueText(day, locale, now)}
      {overdue && (
        <span className="tk-sr">
          {' '}
          <Trans>(overdue)</Trans>
        </span>
      )}
    </span>
  );
}

export { isSettled };
