// The pager of the administration lists: "Showing from–to of total", and
// previous / next with the page count; shown only beyond one page.
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { pagerInfo } from '../../../core/serverAdmin/index.ts';
import { iconButton } from '../../../shell/ui/index.ts';

export function AdminPager({ page, total, size, onPage }: { page: number; total: number; size?: number; onPage: (page: number) => void }) {
  const { t } = useLingui();
  const { pages, from, to, shown } = pagerInfo(page, total, size);
  if (!shown) return null;
  return (
    <div className="sa-pager" data-testid="admin-pager">
      <span>{t`Showing ${from}–${to} of ${total}`}</span>
      <div className="sa-pager__nav">
        <button type="button" className={iconButton} aria-label={t`Previous page`} title={t`Previous page`} disabled={page <= 1} onClick={() => onPage(page - 1)}>
          <ChevronLeft size={16} aria-hidden="true" />
        </button>
        <span>
          <Trans>
            Page {page} of {pages}
          </Trans>
        </span>
        <button type="button" className={iconButton} aria-label={t`Next page`} title={t`Next page`} disabled={page >= pages} onClick={() => onPage(page + 1)}>
          <ChevronRight size={16} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
