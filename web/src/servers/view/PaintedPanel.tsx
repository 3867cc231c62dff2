// A panel of the server view painted with the server's customization: its
// background on the panel itself, the image as a layer above that background
// and below the content, and the panel's own surfaces made see-through so the
// paint shows behind them.
import type { CSSProperties, ReactNode } from 'react';
import { useServerChannelBackground, type Panel } from '../../core/profiles/index.ts';

// The theme surfaces each panel's content draws on.
const SURFACES: Record<Panel, string[]> = {
  sidebar: ['--bg-side'],
  chat: ['--bg-chat'],
  memberlist: ['--bg-members', '--bg-side'],
};

interface Props {
  serverId: string;
  panel: Panel;
  as?: 'aside' | 'div';
  className?: string;
  style?: CSSProperties;
  children: ReactNode;
  [data: `data-${string}`]: string | undefined;
}

export function PaintedPanel({ serverId, panel, as: Tag = 'div', className, style, children, ...data }: Props) {
  const paint = useServerChannelBackground(serverId);
  const background = paint[`${panel}Style`];
  const image = paint[`${panel}ImageStyle`];
  const painted = image !== null || Object.keys(background).length > 0;
  const surfaces = painted ? Object.fromEntries(SURFACES[panel].map((name) => [name, 'transparent'])) : {};
  return (
    <Tag
      {...data}
      className={className}
      data-painted={painted ? panel : undefined}
      style={{ ...style, ...background, ...surfaces } as CSSProperties}
    >
      {image ? <div className="srv-paint__image" aria-hidden="true" data-paint-image={panel} style={image} /> : null}
      {children}
    </Tag>
  );
}
