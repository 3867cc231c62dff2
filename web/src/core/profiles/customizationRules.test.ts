import { describe, expect, it } from 'vitest';
import {
  CUSTOMIZATION_DEFAULTS,
  differsFromDefaults,
  dirtyFields,
  formFromStored,
  panelImageStyle,
  panelStyle,
  parseGradient,
  unwrapProxiedUrl,
  writeGradient,
} from './customizationRules.ts';

describe('gradient editor grammar', () => {
  it.each([
    ['two hex stops without a direction', 'linear-gradient(#667eea, #764ba2)', { direction: '135deg', stops: [{ color: '#667eea' }, { color: '#764ba2' }] }],
    [
      'five stops with positions and an rgb stop',
      'linear-gradient(90deg, #111 0%, rgb(1 2 3) 20%, #333, #444 70%, #555 100%)',
      {
        direction: '90deg',
        stops: [{ color: '#111', position: '0%' }, { color: 'rgb(1 2 3)', position: '20%' }, { color: '#333' }, { color: '#444', position: '70%' }, { color: '#555', position: '100%' }],
      },
    ],
    ['one stop', 'linear-gradient(135deg, #fff)', null],
    ['no "linear-gradient"', '#667eea, #764ba2', null],
    ['a piece it cannot read is kept whole as a colour', 'linear-gradient(0deg, red, #000)', { direction: '0deg', stops: [{ color: 'red' }, { color: '#000' }] }],
  ])('parses %s', (_name, text, expected) => {
    expect(parseGradient(text)).toEqual(expected);
  });

  it('writes what it parses, and nothing below two stops', () => {
    const text = 'linear-gradient(45deg, #111 0%, rgb(1 2 3), #333 50%, #444, #555 100%)';
    expect(writeGradient(parseGradient(text)!)).toBe(text);
    expect(writeGradient({ direction: '90deg', stops: [{ color: '#fff' }] })).toBe('');
  });
});

describe('painting a panel', () => {
  it.each([
    ['a gradient wins over the colour', { sidebar_bg_gradient: 'linear-gradient(135deg, #667eea, #764ba2)', sidebar_bg_color: '#000' }, { background: 'linear-gradient(135deg, #667eea, #764ba2)' }],
    ['a hex colour', { sidebar_bg_color: '#2b2d31' }, { backgroundColor: '#2b2d31' }],
    ['an rgba colour', { sidebar_bg_color: 'rgba(1, 2, 3, 0.5)' }, { backgroundColor: 'rgba(1, 2, 3, 0.5)' }],
    ['a colour name', { sidebar_bg_color: 'rebeccapurple' }, { backgroundColor: 'rebeccapurple' }],
    ['url( in a gradient', { sidebar_bg_gradient: 'linear-gradient(135deg, url(http://127.0.0.1:9/x.png), #fff)', sidebar_bg_color: '#000' }, {}],
    ['a gradient of six stops', { sidebar_bg_gradient: 'linear-gradient(#1, #2, #3, #4, #5, #6)' }, {}],
    ['a colour carrying a declaration', { sidebar_bg_color: 'red;background:url(http://127.0.0.1:9/)' }, {}],
    ['a theme variable', { sidebar_bg_color: 'var(--x)' }, {}],
  ])('%s', (_name, config, expected) => {
    expect(panelStyle(config, 'sidebar')).toEqual(expected);
  });

  it.each([
    ['javascript: image', 'javascript:alert(1)'],
    ['a quote in the address', 'https://example.test/a".png'],
    ['a bracket in the address', 'https://example.test/a).png'],
    ['a data address', 'data:image/png;base64,AAAA'],
  ])('refuses %s', (_name, url) => {
    expect(panelImageStyle({ chat_image_url: url }, 'chat')).toBeNull();
  });

  it('layers an http(s) image with its opacity, 0.15 when none is stored', () => {
    expect(panelImageStyle({ chat_image_url: 'https://example.test/a.png', chat_image_opacity: 0.4 }, 'chat')).toMatchObject({
      backgroundImage: 'url("https://example.test/a.png")',
      backgroundSize: 'cover',
      opacity: 0.4,
    });
    expect(panelImageStyle({ chat_image_url: 'http://example.test/a.png' }, 'chat')?.opacity).toBe(0.15);
  });
});

describe('the settings form', () => {
  const proxied = (inner: string) => `https://media.example.test/api/media/proxy?url=${encodeURIComponent(inner)}&sig=abc`;

  it('unwraps proxy addresses wrapped twice; a source field wins', () => {
    expect(unwrapProxiedUrl(proxied(proxied('https://img.example.test/a.png')))).toBe('https://img.example.test/a.png');
    expect(unwrapProxiedUrl('https://media.example.test/api/media/proxy?url=x')).toBe('https://media.example.test/api/media/proxy?url=x');
    const form = formFromStored({
      chat_image_url: proxied(proxied('https://img.example.test/a.png')),
      sidebar_image_url: proxied('https://img.example.test/inner.png'),
      sidebar_image_source_url: 'https://owner.example.test/own.png',
      memberlist_bg_color: null,
    });
    expect(form.chat_image_url).toBe('https://img.example.test/a.png');
    expect(form.sidebar_image_url).toBe('https://owner.example.test/own.png');
    expect(form.memberlist_bg_color).toBe('');
  });

  it('sends only the fields that changed; the default card follows the saved copy', () => {
    const saved = formFromStored({ chat_image_opacity: 1 });
    expect(dirtyFields({ ...saved, chat_image_opacity: 0.3 }, saved)).toEqual({ chat_image_opacity: 0.3 });
    expect(differsFromDefaults(saved)).toBe(false);
    expect(differsFromDefaults({ ...CUSTOMIZATION_DEFAULTS, chat_bg_color: '#000' })).toBe(true);
  });
});
