// The home dashboard's rules: greeting, times of the chat list, counts, the context menu's place,
// the reputation track and the cards of suggested next steps.
import { t } from '@lingui/core/macro';
import { dailyDots, MOJO_RULE_KEYS, rulePoints, type MojoRow, type MojoRule } from '../../core/mojo/index.ts';

export const DAY_MS = 86_400_000;
export const MENU_WIDTH = 212;
export const MENU_HEIGHT = 56;
export const CARDS_KEPT = 3;

/** The greeting by the local hour. */
export function greetingFor(hour: number): string {
  if (hour < 5) return t`Late night,`;
  if (hour < 12) return t`Morning,`;
  if (hour < 18) return t`Afternoon,`;
  return t`Evening,`;
}

export type SublineKind = 'both' | 'requests' | 'unread' | 'none';

export function sublineKind(requests: number, unreadConversations: number): SublineKind {
  if (requests > 0 && unreadConversations > 0) return 'both';
  if (requests > 0) return 'requests';
  if (unreadConversations > 0) return 'unread';
  return 'none';
}

/** A count for a badge: above `cap` it reads "<cap>+". */
export function countText(count: number, cap: number): string {
  return count > cap ? `${cap}+` : String(count);
}

/** The time of a conversation's last message in the chat lists. */
export function chatTime(time: string | number | Date | null | undefined, now: number, locale?: string): string {
  if (time === null || time === undefined || time === '') return '';
  const at = new Date(time);
  if (Number.isNaN(at.getTime())) return '';
  const days = Math.floor((now - at.getTime()) / DAY_MS);
  if (days <= 0) return at.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
  if (days === 1) return t`Yesterday`;
  if (days < 7) return at.toLocaleDateString(locale, { weekday: 'short' });
  return at.toLocaleDateString(locale, { month: 'short', day: 'numeric' });
}

/** Where the one-item conversation menu opens: at the pointer, kept inside the window. */
export function menuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.min(x, width - MENU_WIDTH), top: Math.min(y, height - MENU_HEIGHT) };
}

/** The level track's marker, in percent with two decimals. */
export function trackMarker(level: number, levelCount: number, fraction: number): string {
  return ((((level - 1) + fraction) / Math.max(1, levelCount - 1)) * 100).toFixed(2);
}

export type TrackStep = 'past' | 'here' | 'next' | 'future';

export function trackStep(i: number, level: number): TrackStep {
  if (i < level) return 'past';
  if (i === level) return 'here';
  if (i === level + 1) return 'next';
  return 'future';
}

export interface FacePerson {
  id: string;
  name: string;
  avatarUrl?: string | null;
}

export interface HomeCard {
  key: string;
  kind: 'one-time' | 'live' | 'daily';
  label: string;
  hint: string;
  points: number | null;
  cta: string;
  go: () => void;
  done: boolean;
  faces?: FacePerson[];
  dots?: { dots: number; filled: number };
}

export interface CardInput {
  lifetime: readonly MojoRow[];
  daily: MojoRow;
  rules: readonly MojoRule[];
  earned: readonly string[];
  /** Keys earned while the page is open. */
  earnedWhileOpen: readonly string[];
  requestCount: number;
  goPending: () => void;
  spotlight: { title: string; includesMe: boolean; friendNames: string[]; people: FacePerson[]; open: () => void } | null;
  firstSummary: { open: () => void } | null;
  dailyCap: number;
  dailyEarned: number;
}

function ctaFor(key: string, requestCount: number): string {
  switch (key) {
    case MOJO_RULE_KEYS.FIRST_DM_SENT:
      return t`Message someone`;
    case MOJO_RULE_KEYS.FIRST_FRIEND:
      return requestCount > 0 ? t`Review requests` : t`Find people`;
    case MOJO_RULE_KEYS.FIRST_VOICE_JOIN:
      return t`Find a voice channel`;
    case MOJO_RULE_KEYS.FIRST_REACTION_GIVEN:
      return t`Find a conversation`;
    case MOJO_RULE_KEYS.FIRST_REACTION_RECEIVED:
      return t`Post something`;
    case MOJO_RULE_KEYS.JOINED_SECOND_SERVER:
      return t`Browse Discover`;
    default:
      return t`Go`;
  }
}

/** The home's cards: up to three lifetime cards, then the daily card. */
export function buildHomeCards(input: CardInput): HomeCard[] {
  const cards: HomeCard[] = [];
  for (const row of input.lifetime) {
    const done = input.earned.includes(row.key);
    if (done && !input.earnedWhileOpen.includes(row.key)) continue;
    const card: HomeCard = {
      key: row.key,
      kind: 'one-time',
      label: row.label,
      hint: row.hint,
      points: rulePoints(input.rules, row.key),
      cta: ctaFor(row.key, input.requestCount),
      go: row.go,
      done,
    };
    if (row.key === MOJO_RULE_KEYS.FIRST_FRIEND && !done && input.requestCount > 0) {
      const requestCount = input.requestCount;
      card.hint =
        requestCount === 1
          ? t`${requestCount} person is already waiting on you. Accepting counts.`
          : t`${requestCount} people are already waiting on you. Accepting one counts.`;
      card.go = input.goPending;
    }
    const spot = input.spotlight;
    if (row.key === MOJO_RULE_KEYS.FIRST_VOICE_JOIN && !done && spot && !spot.includesMe) {
      const liveTitle = spot.title;
      const names = spot.friendNames.slice(0, 3);
      const count = spot.people.length;
      card.kind = 'live';
      if (names.length > 0) {
        const one = names[0]!;
        const joined = joinList(names);
        card.hint = names.length === 1 ? t`${one} is in ${liveTitle}.` : t`${joined} are in ${liveTitle}.`;
      } else {
        card.hint = count === 1 ? t`${count} person is in ${liveTitle}.` : t`${count} people are in ${liveTitle}.`;
      }
      card.cta = t`Join ${liveTitle}`;
      card.go = spot.open;
      card.faces = spot.people.slice(0, 4);
    }
    cards.push(card);
  }
  const kept = cards.slice(0, CARDS_KEPT);
  const dailyPoints = rulePoints(input.rules, input.daily.key);
  kept.push({
    key: input.daily.key,
    kind: 'daily',
    label: t`Get a reaction`,
    hint: t`Post something people react to. Resets at midnight UTC.`,
    points: dailyPoints,
    cta: input.firstSummary ? t`Open a channel` : t`Browse Discover`,
    go: input.firstSummary ? input.firstSummary.open : input.daily.go,
    done: false,
    dots: dailyDots(input.dailyCap, input.dailyEarned, dailyPoints),
  });
  return kept;
}

/** Names joined as a list in the user's language, or with ", " where lists cannot be formatted. */
export function joinList(names: readonly string[], locale?: string): string {
  try {
    if (typeof Intl !== 'undefined' && typeof Intl.ListFormat === 'function') {
      return new Intl.ListFormat(locale, { style: 'long', type: 'conjunction' }).format(names);
    }
  } catch {
    // An unknown locale: fall back below.
  }
  return names.join(', ');
}
