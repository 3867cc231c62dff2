// The mark of a verified server.
import { useLingui } from '@lingui/react/macro';
import { cx } from './controls.ts';

export interface VerifiedBadgeProps {
  verified: boolean;
  size?: number;
  className?: string;
}

export function VerifiedBadge({ verified, size = 16, className = '' }: VerifiedBadgeProps) {
  const { t } = useLingui();
  if (!verified) return null;
  const label = t`Verified server`;
  return (
    <span className={cx('k-verified', className)} data-tip={label} aria-label={label} role="img">
      <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
        <g transform="rotate(-18 16 16)">
          <rect x="5" y="5" width="22" height="22" rx="4" fill="#1e8fd0" stroke="#ffffff" strokeWidth="2.4" />
          <path
            d="M10.8 16.4 L14.4 20 L21.2 12.2"
            fill="none"
            stroke="#ffffff"
            strokeWidth="3.6"
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </g>
      </svg>
    </span>
  );
}
