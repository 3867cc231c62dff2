import { describe, expect, it } from 'vitest';
import type { MemberRowItem } from '../../core/records/index.ts';
import { activityLineOf, isRowOnline, profileArtOf, showsBadgeLabel } from './memberRow.ts';

const row = (fields: Partial<MemberRowItem> = {}): MemberRowItem => ({ type: 'member', id: 'u1', name: 'Ann', ...fields });

describe('a member row', () => {
  it.each([
    ['Moderator', 'Moderator', false],
    ['Moderator', ' moderator ', false],
    ['Moderator', 'Online', true],
  ])('a "%s" badge inside the group "%s" shows its label: %s', (label, group, shown) => {
    expect(showsBadgeLabel({ kind: 'role', label }, group)).toBe(shown);
  });

  it('never labels the owner, who gets the crown', () => {
    expect(showsBadgeLabel({ kind: 'owner', label: 'Owner' }, 'Online')).toBe(false);
  });

  it('paints profile art with translucent colours for online members only', () => {
    const both = row({ primaryColor: '#ff0000', secondaryColor: '#0000ff', profileEffectUrl: '/fx.png', profileEffectOpacity: 140 });
    expect(profileArtOf(both, true)).toEqual({
      bannerUrl: null,
      background: 'linear-gradient(110deg, rgba(255,0,0,0.26), rgba(0,0,255,0.18))',
      effectUrl: '/fx.png',
      effectOpacity: 1,
    });
    expect(profileArtOf(row({ primaryColor: '#00ff00' }), true)).toMatchObject({ background: 'rgba(0,255,0,0.22)' });
    expect(profileArtOf(row({ profileEffectUrl: '/fx.png' }), true)?.effectOpacity).toBe(0.5);
    expect(profileArtOf(both, false)).toBeNull();
    expect(profileArtOf(row({ primaryColor: 'not a colour' }), true)).toBeNull();
  });

  it('is online by the presence store when it knows the user, else by the row', () => {
    expect(isRowOnline(row({ isOnline: false }), { isOnline: true, statusType: 'online' })).toBe(true);
    expect(isRowOnline(row({ isOnline: true }), { isOnline: true, statusType: 'invisible' })).toBe(false);
    expect(isRowOnline(row({ isOnline: true }), undefined)).toBe(true);
  });

  it('shows one activity line: screen share, voice, game, then status', () => {
    const base = row({ statusText: 'Busy', statusEmoji: '🔥', activity: { name: 'Chess', activityState: 'Rated', appId: 'a1', iconHash: 'h1' } });
    expect(activityLineOf(base, true, undefined, { channelName: 'Lounge', isScreenSharing: true }, 'http://x')).toEqual({ kind: 'screen' });
    expect(activityLineOf(base, true, undefined, { channelName: 'Lounge', isScreenSharing: false }, 'http://x')).toEqual({ kind: 'voice', channelName: 'Lounge' });
    // Offline members are not shown in voice.
    expect(activityLineOf(base, false, undefined, { channelName: 'Lounge', isScreenSharing: false }, 'http://x')).toEqual({
      kind: 'game',
      text: 'Chess · Rated',
      iconUrl: 'http://x/api/game-icon/a1/h1',
    });
    expect(activityLineOf(row({ statusText: 'Busy' }), true, { statusText: 'Away for lunch' }, null, '')).toEqual({ kind: 'status', emoji: '', text: 'Away for lunch' });
    expect(activityLineOf(row({ customStatus: 'Painting' }), true, undefined, null, '')).toEqual({ kind: 'status', emoji: '', text: 'Painting' });
    expect(activityLineOf(row(), true, undefined, null, '')).toBeNull();
  });
});
