// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { dragStarted, dropTargetOf, participantRows } from './participants.ts';

describe('voice participants', () => {
  it('names a participant by the voice state, else the member list, else a short id, once per user', () => {
    const rows = participantRows(
      {
        u1: { userId: 'u1', username: 'Ann', isMuted: true, serverMute: true },
        u2: { userId: 'u2', isMuted: false },
        u3: { userId: 'u3abcdefgh' },
      },
      [{ type: 'member', id: 'u2', name: 'Bob', nickname: 'Bobby' }],
    );
    expect(rows.map((row) => [row.name, row.inVoice, row.isMuted, row.serverMute])).toEqual([
      ['Ann', true, true, true],
      ['Bobby', true, false, false],
      ['User u3abcd', false, false, false],
    ]);
  });

  it.each([
    [{ x: 0, y: 0 }, { x: 3, y: 0 }, false],
    [{ x: 0, y: 0 }, { x: 2, y: 2 }, false],
    [{ x: 0, y: 0 }, { x: 0, y: 4 }, true],
    [{ x: 10, y: 10 }, { x: 13, y: 13 }, true],
  ])('a press at %o moved to %o has started a drag: %s', (from, to, started) => {
    expect(dragStarted(from, to)).toBe(started);
  });

  it('drops on another voice or video channel, refuses its own, ignores anything else', () => {
    document.body.innerHTML = `
      <div data-channel-id="v1" data-channel-type="voice"><span id="own"></span></div>
      <div data-channel-id="v2" data-channel-type="video"><span id="other"></span></div>
      <div data-channel-id="t1" data-channel-type="text"><span id="text"></span></div>`;
    const at = (id: string) => dropTargetOf(document.getElementById(id), 'v1');
    expect(at('own')).toMatchObject({ channelId: null, cursor: 'not-allowed' });
    expect(at('other')).toMatchObject({ channelId: 'v2', cursor: 'copy' });
    expect(at('text')).toMatchObject({ channelId: null, cursor: 'grabbing' });
    expect(dropTargetOf(null, 'v1')).toMatchObject({ channelId: null, cursor: 'grabbing' });
  });
});
