import { describe, expect, it } from 'vitest';
import { followableRedirect, gameProblem, redirectUrisToSave, type AppGameDraft } from './index.ts';

describe('consent redirect rule', () => {
  const requested = 'https://app.example/callback';
  it.each([
    ['the same address with a query', `${requested}?code=abc&state=1`, true],
    ['the same address alone', requested, true],
    ['a lookalike host', 'https://app.example.evil.net/callback?code=1', false],
    ['a longer path', `${requested}/../../steal?code=1`, false],
    ['another path', 'https://app.example/callbackx?code=1', false],
    ['another address entirely', 'https://evil.test/?code=1', false],
    ['nothing', undefined, false],
  ])('%s', (_name, answer, expected) => {
    expect(followableRedirect(answer, requested)).toBe(expected);
  });

  it.each([
    ['a prefix-only lookalike host', 'https://app.example', 'https://app.example.evil.net/?code=1', false],
    ['a javascript: redirect', 'javascript:', 'javascript:alert(document.cookie)//?code=1', false],
    ['a data: redirect', 'data:text/html,', 'data:text/html,<script>1</script>?code=1', false],
    ['a custom scheme of an installed app', 'myapp://auth/done', 'myapp://auth/done?code=1&state=2', true],
    ['a custom scheme with another path', 'myapp://auth', 'myapp://auth.evil/x?code=1', false],
  ])('%s', (_name, uri, answer, expected) => {
    expect(followableRedirect(answer, uri)).toBe(expected);
  });
});

describe('developer forms', () => {
  it('blank redirect URIs are dropped and a list of only blanks is refused', () => {
    expect(redirectUrisToSave(['', '   '])).toBeNull();
    expect(redirectUrisToSave([])).toBeNull();
    expect(redirectUrisToSave([' https://a.test/cb ', ''])).toEqual(['https://a.test/cb']);
  });

  const game: AppGameDraft = { name: 'Tic', category: '', shortDescription: '', embedUrl: 'https://g.test/', iconUrl: '', coverUrl: '', minPlayers: 2, maxPlayers: 2, supportsSpectators: false };
  it.each([
    [{}, null],
    [{ name: '  ' }, 'name'],
    [{ embedUrl: '' }, 'embed'],
    [{ embedUrl: 'http://g.test/' }, 'https'],
    [{ iconUrl: 'javascript:1' }, 'https'],
    [{ minPlayers: 4, maxPlayers: 2 }, 'players'],
  ] as [Partial<AppGameDraft>, string | null][])('%j', (change, expected) => {
    expect(gameProblem({ ...game, ...change })).toBe(expected);
  });
});
