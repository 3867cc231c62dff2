// Server pictures: the icon of every server list, menu and header, and the
// plainer tile of suggested and searched servers. Without a picture both show
// a letter tile.
import { memo, type CSSProperties } from 'react';
import { letterTileStyle, nameHue, nameInitial } from './avatar.ts';
import { cx } from './controls.ts';
import './serverIcon.css';

export interface ServerLike {
  id?: string;
  name?: string | null;
  icon?: string | null;
  iconUrl?: string | null;
}

export type ServerIconSize = 'xs' | 'sm' | 'md' | 'lg' | 'rail';

const SIZES: Record<string, number> = { xs: 24, sm: 32, md: 46, lg: 64 };

/** The icon address: `icon` when it is an http or root-relative address, else `iconUrl`. */
export function serverIconUrl(server: ServerLike): string | null {
  if (server.icon) return server.icon.startsWith('http') || server.icon.startsWith('/') ? server.icon : null;
  return server.iconUrl || null;
}

/** Rail initials: "?" without a name, the first two characters of one word, else the first letters of two words. */
export function railInitials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/ +/).filter(Boolean);
  if (words.length === 0) return '?';
  const picked = words.length === 1 ? [...words[0]].slice(0, 2).join('') : [...words[0]][0] + [...words[1]][0];
  return picked.toUpperCase();
}

const HAS_ROUNDING = /(^|\s)rounded(-|\s|$)/;

export interface ServerIconProps {
  server?: ServerLike | null;
  size?: ServerIconSize | string;
  className?: string;
  /** Hidden from assistive technology where the control around it carries the name. */
  'aria-hidden'?: boolean;
}

function ServerIconView({ server, size = 'md', className = '', 'aria-hidden': hidden }: ServerIconProps) {
  if (!server) return null;
  const hide = hidden ? { 'aria-hidden': true } : {};
  const url = serverIconUrl(server);
  const name = server.name ?? '';
  if (size === 'rail') {
    return url ? (
      <img className={cx('k-server-rail', className)} src={url} alt={hidden ? '' : name} {...hide} />
    ) : (
      <div className={cx('k-server-rail k-server-rail-fallback', className)} data-server-icon-fallback="" {...hide}>
        {railInitials(name)}
      </div>
    );
  }
  const side = SIZES[size] ?? SIZES.md;
  const rounded = !HAS_ROUNDING.test(className);
  const style = { '--s': `${side}px`, width: side, height: side } as CSSProperties;
  if (url) {
    return <img className={cx('k-server-icon', rounded && 'k-server-round', className)} style={style} src={url} alt={hidden ? '' : name} {...hide} />;
  }
  const label = name || 'Server';
  return (
    <div
      className={cx('ini', rounded && 'k-server-round', className)}
      style={{ ...(letterTileStyle(nameHue(label), side) as CSSProperties), ...style }}
      role={hidden ? undefined : 'img'}
      aria-label={hidden ? undefined : name}
      {...hide}
    >
      {nameInitial(label)}
    </div>
  );
}

/** Re-renders only when the server's name or pictures, the size or the class change. */
export const ServerIcon = memo(
  ServerIconView,
  (a, b) =>
    a.size === b.size &&
    a.className === b.className &&
    a['aria-hidden'] === b['aria-hidden'] &&
    !!a.server === !!b.server &&
    a.server?.name === b.server?.name &&
    a.server?.icon === b.server?.icon &&
    a.server?.iconUrl === b.server?.iconUrl,
);

export interface ServerIconTileProps {
  server: ServerLike;
  size: number;
  className?: string;
}

const TILE_ICON = /^(http|\/|data:image)/;

/** The plainer tile: accepts image data addresses too; its hue follows the id, not the name. */
export function ServerIconTile({ server, size, className = '' }: ServerIconTileProps) {
  const icon = server.icon || server.iconUrl || '';
  const style = { width: size, height: size, borderRadius: size * 0.28 } as CSSProperties;
  if (TILE_ICON.test(icon)) {
    return <img className={cx('k-server-tile', className)} style={style} src={icon} alt={server.name ?? ''} loading="lazy" />;
  }
  return (
    <div
      className={cx('ini', className)}
      aria-hidden="true"
      style={{ ...(letterTileStyle(nameHue(server.id || server.name || ''), size) as CSSProperties), ...style }}
    >
      {nameInitial(server.name)}
    </div>
  );
}
