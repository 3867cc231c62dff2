// How a voice or video channel view wears its server's customization: the view takes the chat
// pair (colour or gradient, and the image at its opacity, 0.15 by default), and the join card the
// sidebar pair. Unpainted parts keep the theme's own surfaces.
import type { CSSProperties } from 'react';
import { panelImageStyle, panelStyle } from '../core/profiles/index.ts';

export interface ChannelPaint {
  /** Whether the view carries any of the server's paint. */
  painted: boolean;
  view: CSSProperties;
  viewImage: CSSProperties | null;
  card: CSSProperties;
  cardImage: CSSProperties | null;
}

export function channelViewPaint(config: Readonly<Record<string, unknown>>): ChannelPaint {
  const view = panelStyle(config, 'chat');
  const viewImage = panelImageStyle(config, 'chat');
  const card = panelStyle(config, 'sidebar');
  const cardImage = panelImageStyle(config, 'sidebar');
  const painted = viewImage !== null || cardImage !== null || Object.keys(view).length > 0 || Object.keys(card).length > 0;
  return { painted, view, viewImage, card, cardImage };
}
