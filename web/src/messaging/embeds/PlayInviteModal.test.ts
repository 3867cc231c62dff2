import { describe, expect, it } from 'vitest';
import { frameableGameOrigin, isFromGameFrame } from './PlayInviteModal.tsx';

const APP = 'http://127.0.0.1:4500';

describe('game frames', () => {
  it.each([
    ['http://127.0.0.1:9000/play', 'http://127.0.0.1:9000'],
    ['https://games.test/a?b#c', 'https://games.test'],
    ['http://127.0.0.1:4500/__test__/game.html', null],
    ['javascript:alert(1)', null],
    ['data:text/html,<script>1</script>', null],
    ['/relative/game', null],
    [null, null],
  ])('frames %j from %j', (url, origin) => {
    expect(frameableGameOrigin(url, APP)).toBe(origin);
  });

  it("takes messages only from the game's frame window with the game's origin", () => {
    const frame = {} as Window;
    const other = {} as Window;
    const origin = 'http://127.0.0.1:9000';
    expect(isFromGameFrame({ source: frame, origin }, frame, origin)).toBe(true);
    expect(isFromGameFrame({ source: other, origin }, frame, origin)).toBe(false);
    expect(isFromGameFrame({ source: frame, origin: APP }, frame, origin)).toBe(false);
    expect(isFromGameFrame({ source: null, origin }, null, origin)).toBe(false);
    expect(isFromGameFrame({ source: frame, origin }, frame, null)).toBe(false);
  });
});
