import { describe, expect, it } from 'vitest';
import { channelViewPaint } from './channelPaint.ts';

const image = (url: string, opacity: number) => ({ backgroundImage: `url("${url}")`, backgroundSize: 'cover', backgroundPosition: 'center', backgroundRepeat: 'no-repeat', opacity });

describe('channel view paint', () => {
  it.each([
    ['no customization keeps the theme', {}, { painted: false, view: {}, viewImage: null, card: {}, cardImage: null }],
    ['the chat colour paints the view', { chat_bg_color: '#102030' }, { painted: true, view: { backgroundColor: '#102030' }, card: {} }],
    [
      'a chat gradient wins over its colour',
      { chat_bg_color: '#102030', chat_bg_gradient: 'linear-gradient(90deg, #000000, #ffffff)' },
      { view: { background: 'linear-gradient(90deg, #000000, #ffffff)' } },
    ],
    ['the sidebar colour paints the join card', { sidebar_bg_color: 'rgb(1, 2, 3)' }, { painted: true, view: {}, card: { backgroundColor: 'rgb(1, 2, 3)' } }],
    ['a chat image shows at 0.15 by default', { chat_image_url: 'https://img.test/a.png' }, { painted: true, viewImage: image('https://img.test/a.png', 0.15) }],
    ['an image keeps its own opacity, held to 0..1', { chat_image_url: 'https://img.test/a.png', chat_image_opacity: 4 }, { viewImage: image('https://img.test/a.png', 1) }],
    ['a sidebar image goes on the card', { sidebar_image_url: 'https://img.test/b.png', sidebar_image_opacity: 0.5 }, { cardImage: image('https://img.test/b.png', 0.5) }],
    ['paint that could break out of its rule is dropped', { chat_bg_color: 'red; position: fixed', chat_image_url: 'javascript:alert(1)' }, { painted: false, view: {}, viewImage: null }],
  ])('%s', (_name, config, expected) => {
    expect(channelViewPaint(config)).toMatchObject(expected);
  });
});
