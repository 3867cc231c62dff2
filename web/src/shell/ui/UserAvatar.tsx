// A user's picture (or generated default) with an optional presence dot.
import { useMemo, useState, type CSSProperties } from 'react';
import { useLingui } from '@lingui/react/macro';
import { usePresenceStore } from '../../core/presence.ts';
import { avatarPicture, avatarSeed, defaultAvatarBitmap, getDefaultAvatar, resolveStatus, type UserLike } from './avatar.ts';
import { cx } from './controls.ts';
import './avatar.css';

export type AvatarSize = '2xs' | 'xs' | 'sm' | 'md' | 'lg' | 'xl';

/** Side and status-dot diameter in px. */
export const AVATAR_SIZES: Record<AvatarSize, { s: number; d: number }> = {
  '2xs': { s: 20, d: 8 },
  xs: { s: 28, d: 8 },
  sm: { s: 32, d: 10 },
  md: { s: 40, d: 10 },
  lg: { s: 48, d: 12 },
  xl: { s: 56, d: 12 },
};

/** Rounds an avatar-like picture: 28% of --s. */
export const avatarRadius = 'k-av-radius';

export interface UserAvatarProps {
  user?: UserLike | null;
  userId?: string;
  onClick?: () => void;
  size?: AvatarSize;
  showStatus?: boolean;
  className?: string;
}

export function UserAvatar({ user, userId, onClick, size = 'md', showStatus = false, className = '' }: UserAvatarProps) {
  const { t } = useLingui();
  const presence = usePresenceStore((state) => (userId ? state.presenceMap[userId] : undefined));
  const seed = avatarSeed(user);
  const picture = avatarPicture(user);
  const { s, d } = AVATAR_SIZES[size] ?? AVATAR_SIZES.md;
  const side = Math.round(s * (typeof window === 'undefined' ? 1 : window.devicePixelRatio || 1));
  // The generated picture, as a bitmap of this size when one was drawn ahead; chosen once per seed so it never swaps in place.
  const generated = useMemo(() => defaultAvatarBitmap(seed, side) ?? getDefaultAvatar(seed), [seed, side]);
  const wanted = picture ?? generated;
  // The address that failed, so a changed picture is tried again.
  const [failed, setFailed] = useState<string | null>(null);
  const src = failed === wanted ? generated : wanted;
  const status = showStatus ? resolveStatus(presence ?? null, user ?? null) : null;
  const style = { '--s': `${s}px`, '--d': `${d}px` } as CSSProperties;

  return (
    <div
      className={cx('av', className)}
      style={style}
      data-status={status ?? undefined}
      role={onClick ? 'button' : undefined}
      tabIndex={onClick ? 0 : undefined}
      onClick={onClick}
      onKeyDown={
        onClick
          ? (event) => {
              if (event.key !== 'Enter' && event.key !== ' ') return;
              event.preventDefault();
              onClick();
            }
          : undefined
      }
      aria-label={t`User avatar`}
    >
      <img
        className={cx('img', avatarRadius, status && 'k-av-masked')}
        src={src}
        alt={user?.name || user?.username || t`User`}
        loading="lazy"
        decoding="async"
        onError={() => {
          // The generated picture is not replaced again.
          if (src !== generated) setFailed(wanted);
        }}
      />
      {status ? <span className="dot" aria-hidden="true" /> : null}
    </div>
  );
}
