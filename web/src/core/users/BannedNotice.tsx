// The note on a platform-banned user's profile and conversation.
import { Trans } from '@lingui/react/macro';
import { Ban } from 'lucide-react';
import { bannerBase, bannerMarks, cx } from '../../shell/ui/index.ts';

function formatBanDate(bannedAt: string | number | Date | null | undefined): string | null {
  if (bannedAt === null || bannedAt === undefined || bannedAt === '') return null;
  const date = bannedAt instanceof Date ? bannedAt : new Date(bannedAt);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
}

export function BannedNotice({ bannedAt, className }: { bannedAt?: string | number | Date | null; className?: string }) {
  const when = formatBanDate(bannedAt);
  return (
    <div role="note" className={cx(bannerBase, className)}>
      <span className="k-banner-icon" aria-hidden="true" style={{ color: bannerMarks.error }}>
        <Ban size={16} />
      </span>
      <div className="k-banner-text">
        <strong>
          <Trans>Account banned</Trans>
        </strong>
        <div>
          {when ? <Trans>This account was removed from Velmor on {when}.</Trans> : <Trans>This account was removed from Velmor.</Trans>}
        </div>
      </div>
    </div>
  );
}
