import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { installFetch, json, signInAs } from '../../core/testing/fakes.ts';
import { emojiState } from '../../core/emoji/index.ts';
import { isJumboEmoji, MessageContent, type MessageContentProps } from './MessageContent.tsx';

beforeAll(() => activateBaseLocale());
beforeEach(async () => {
  await signInAs('u1');
  // The back end knows no other user: an unknown mention resolves to nobody.
  installFetch(() => json({ error: 'USER_NOT_FOUND', message: 'Not found' }, 404));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const KNOWN = 'a1b2c3d4e5f6g7h8';
const UNKNOWN = 'zzzzzzzzzzzzzzzz9';

function draw(content: string, props: Partial<MessageContentProps> = {}): HTMLElement {
  const { container } = render(
    <I18nProvider i18n={i18n}>
      <MessageContent content={content} mentions={[{ id: KNOWN, username: 'ada', name: 'Ada' }]} {...props} />
    </I18nProvider>,
  );
  return container;
}

const all = (root: HTMLElement, selector: string) => Array.from(root.querySelectorAll<HTMLElement>(selector));
const texts = (root: HTMLElement, selector: string) => all(root, selector).map((element) => element.textContent);

type Case = [name: string, input: string, check: (root: HTMLElement) => void | Promise<void>, props?: Partial<MessageContentProps>];

const CASES: Case[] = [
  [
    'a fence in a registered language is highlighted under its language bar',
    '```js\nconst a = 1;\n```',
    (root) => {
      expect(texts(root, '.md-codeblock-lang')).toEqual(['js']);
      expect(root.querySelector('.md-codeblock-body')!.textContent).toBe('const a = 1;');
      expect(texts(root, '.token.keyword')).toEqual(['const']);
    },
  ],
  [
    'a fence in an unknown language is plain code under its name',
    '```brainfart\n+[-->]\n```',
    (root) => {
      expect(texts(root, '.md-codeblock-lang')).toEqual(['brainfart']);
      expect(root.querySelector('.md-codeblock-body')!.textContent).toBe('+[-->]');
      expect(all(root, '.token')).toHaveLength(0);
    },
  ],
  [
    'a line indented by four spaces stays a paragraph',
    '    not code, just indented',
    (root) => {
      expect(all(root, 'pre, code')).toHaveLength(0);
      expect(texts(root, 'p')).toEqual(['not code, just indented']);
    },
  ],
  [
    'inline math renders through KaTeX, sanitised',
    'area $x^2$ here',
    async (root) => {
      await waitFor(() => expect(root.querySelector('.md-math-inline .katex')).not.toBeNull());
      expect(root.textContent).toContain('area');
      expect(all(root, '.md-math-inline script, .md-math-inline [onerror]')).toHaveLength(0);
    },
  ],
  [
    'display math renders as a block',
    '$$\\frac{a}{b}$$',
    async (root) => {
      await waitFor(() => expect(root.querySelector('div.md-math-block .katex-display')).not.toBeNull());
    },
  ],
  [
    'math cannot smuggle markup in through KaTeX commands',
    '$\\href{javascript:alert(1)}{x}$',
    async (root) => {
      await waitFor(() => expect(root.querySelector('.md-math-inline')).not.toBeNull());
      expect(all(root, 'a[href^="javascript"]')).toHaveLength(0);
    },
  ],
  [
    'a javascript: link shows its text only',
    '[click me](javascript:alert(1))',
    (root) => {
      expect(all(root, 'a')).toHaveLength(0);
      expect(root.textContent).toBe('click me');
    },
  ],
  [
    'a mailto link is a plain link',
    '[write](mailto:ada@example.test)',
    (root) => {
      const links = all(root, 'a');
      expect(links.map((link) => [link.getAttribute('href'), link.getAttribute('target')])).toEqual([['mailto:ada@example.test', null]]);
    },
  ],
  [
    'a web link opens in a new tab without opener or referrer',
    '[docs](https://docs.example.test/a)',
    (root) => {
      const [link] = all(root, 'a');
      expect([link.getAttribute('target'), link.getAttribute('rel')]).toEqual(['_blank', 'noopener noreferrer']);
    },
  ],
  [
    'an http image is shown as text',
    '![a cat](http://img.example.test/cat.png)',
    (root) => {
      expect(all(root, 'img')).toHaveLength(0);
      expect(texts(root, '.md-image-blocked')).toEqual(['[Image: a cat]']);
    },
  ],
  [
    'an https image is shown',
    '![a cat](https://img.example.test/cat.png)',
    (root) => {
      expect(all(root, 'img').map((image) => image.getAttribute('src'))).toEqual(['https://img.example.test/cat.png']);
    },
  ],
  [
    'raw HTML is never markup',
    'hi <b onmouseover="x()">bold</b><script>alert(1)</script> <img src=x onerror=alert(1)>',
    (root) => {
      expect(all(root, 'b, script, img, [onmouseover], [onerror]')).toHaveLength(0);
    },
  ],
  [
    'nested spoilers nest',
    '||outer ||inner|| tail||',
    (root) => {
      const [outer] = all(root, '.md-spoiler');
      expect(outer.querySelectorAll('.md-spoiler')).toHaveLength(1);
      expect(outer.querySelector('.md-spoiler')!.textContent).toBe('inner');
      expect(outer.textContent).toBe('outer inner tail');
    },
  ],
  [
    'seven nested spoilers stop parsing at depth six and show the rest as text',
    '||a ||b ||c ||d ||e ||f ||g|| f|| e|| d|| c|| b|| a||',
    (root) => {
      expect(all(root, '.md-spoiler')).toHaveLength(6);
      expect(root.textContent).toContain('||g||');
    },
  ],
  [
    'a mention of a known id shows the name; an unknown id resolves to nobody',
    `hi <@${KNOWN}> and <@!${UNKNOWN}>`,
    async (root) => {
      await waitFor(() => expect(texts(root, '.md-pill')).toEqual(['@ada', '@Unknown user']));
    },
  ],
  [
    'a hash before a hex colour stays text; before a name it is a channel; after a letter it stays text',
    '#fff #general a#general',
    (root) => {
      expect(texts(root, '.md-pill')).toEqual(['general']);
      expect(root.textContent).toContain('#fff');
      expect(root.textContent).toContain('a#general');
    },
  ],
  [
    'two underscores each side underline; two asterisks make bold',
    '__under__ and **bold**',
    (root) => {
      expect(texts(root, 'u')).toEqual(['under']);
      expect(texts(root, 'strong')).toEqual(['bold']);
    },
  ],
  [
    'a shortcode with a skin tone gives the toned emoji; an unknown one stays text',
    ':thumbsup::skin-tone-3: :no_such_emoji:',
    (root) => {
      expect(root.textContent).toContain('👍🏽');
      expect(root.textContent).toContain(':no_such_emoji:');
    },
  ],
  [
    'a timestamp token renders a time pill; a format letter outside the list stays text',
    '<t:0:R> <t:0:Q>',
    (root) => {
      expect(all(root, '.md-time')).toHaveLength(1);
      expect(root.querySelector('.md-time')!.textContent).toMatch(/years? ago/);
      expect(root.textContent).toContain('<t:0:Q>');
    },
  ],
  [
    'a link to a profile page of this client becomes a mention pill',
    `[see](${window.location.origin}/profile/grace)`,
    (root) => {
      expect(all(root, 'a')).toHaveLength(0);
      expect(texts(root, '.md-pill')).toEqual(['@grace']);
    },
  ],
  [
    'the compact surface leaves math as text on one line',
    'sum $x+y$\nsecond line',
    (root) => {
      expect(all(root, '.md-math-inline, .md-math-pending, br, p')).toHaveLength(0);
      expect(root.textContent).toContain('$x+y$');
    },
    { surface: 'compact' },
  ],
  [
    'a callout quote shows its kind and drops the marker',
    '> [!WARNING]\n> mind the gap',
    (root) => {
      expect(root.querySelector('.md-callout')!.textContent).toContain('mind the gap');
      expect(root.textContent).not.toContain('[!WARNING]');
    },
  ],
  [
    'a small-text line loses its marker',
    '-# fine print',
    (root) => {
      expect(texts(root, '.md-subtext')).toEqual(['fine print']);
    },
  ],
];

describe('message text rendering', () => {
  it.each(CASES)('%s', async (_name, input, check, props) => {
    await check(draw(input, props));
  });

  it('cuts a 50,000-character message to its first 40,000 characters and an ellipsis', () => {
    const root = draw('x'.repeat(50_000));
    expect(root.textContent).toBe(`${'x'.repeat(40_000)}…`);
  });

  it('draws nothing for empty text', () => {
    expect(draw('   ').textContent).toBe('');
  });
});

describe('custom emoji', () => {
  beforeEach(() => {
    emojiState.serverEmojis = {
      s1: [{ id: '77', serverId: 's1', name: 'party_parrot', url: 'http://127.0.0.1:1/files/expressions/p.gif', animated: true }],
    };
  });
  afterEach(() => {
    emojiState.serverEmojis = {};
  });

  it('shows a known emoji as its image, a shortcode by a server emoji of that name, and large when alone', () => {
    const root = draw('<a:party_parrot:77> and :party_parrot: and :nothing_here:');
    expect(all(root, 'img.md-emoji-img').map((img) => img.getAttribute('alt'))).toEqual([':party_parrot:', ':party_parrot:']);
    expect(root.textContent).toContain(':nothing_here:');
    expect(root.querySelector('.md-jumbo')).toBeNull();
    expect(draw('<a:party_parrot:77> 😀').querySelector('.md-jumbo img')).not.toBeNull();
  });

  it.each([
    ['😀', true],
    ['👍🏽 🇫🇷 👨‍👩‍👧', true],
    [':smile: <:x:1>', true],
    [':no_such_one:', false],
    ['hi 😀', false],
    ['😀'.repeat(28), false],
    ['', false],
  ])('%j is jumbo: %s', (text, jumbo) => {
    expect(isJumboEmoji(text)).toBe(jumbo);
  });
});
