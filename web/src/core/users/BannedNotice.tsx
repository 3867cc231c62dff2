// The note on a platform-banned user's profile and conversation.
import { Trans } from '@lingui/react/macro';
import { Ban } from 'lucide-react';
import { ui } from '../ui/classes.ts';

function formatBanDate(bannedAt: string | number | Date | null | undefined): string | null {
  if (bannedAt === null || bannedAt === undefined || bannedAt === '') return null;
  const date = bannedAt instanceof Date ? bannedAt : new Date(bannedAt);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
}

export function BannedNotice({
  bannedAt,
  className,
}: {
  bannedAt?: string | number | Date | null;
  className?: string;
}) {
  const when = formatBanDate(bannedAt);
  return (
    <div role="note" className={[ui.banner, ui.bannerTone.error, className].filter(Boolean).join(' ')}>
      <Ban className="vl-banner__icon" size={18} aria-hidden="true" />
      <div className="vl-banner__body">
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
