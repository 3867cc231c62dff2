// The pure rules of reputation points: level thresholds and names, the earning rules and the level
// of a number of points.
import { t } from '@lingui/core/macro';

export const DEFAULT_MOJO_LEVELS: readonly number[] = [0, 25, 60, 115, 200, 320, 480, 700, 1000, 1400];

export type MojoRuleKind = 'once' | 'daily';

export interface MojoRule {
  key: string;
  points: number;
  kind?: MojoRuleKind;
}

export const MOJO_RULE_KEYS = {
  FIRST_DM_SENT: 'first_dm_sent',
  FIRST_FRIEND: 'first_friend',
  FIRST_VOICE_JOIN: 'first_voice_join',
  FIRST_REACTION_GIVEN: 'first_reaction_given',
  FIRST_REACTION_RECEIVED: 'first_reaction_received',
  JOINED_SECOND_SERVER: 'joined_second_server',
  REACTION_RECEIVED_DAILY: 'reaction_received_daily',
} as const;

export const DEFAULT_MOJO_RULES: readonly MojoRule[] = [
  { key: MOJO_RULE_KEYS.FIRST_DM_SENT, points: 25, kind: 'once' },
  { key: MOJO_RULE_KEYS.FIRST_FRIEND, points: 25, kind: 'once' },
  { key: MOJO_RULE_KEYS.FIRST_VOICE_JOIN, points: 20, kind: 'once' },
  { key: MOJO_RULE_KEYS.FIRST_REACTION_GIVEN, points: 10, kind: 'once' },
  { key: MOJO_RULE_KEYS.FIRST_REACTION_RECEIVED, points: 15, kind: 'once' },
  { key: MOJO_RULE_KEYS.JOINED_SECOND_SERVER, points: 20, kind: 'once' },
  { key: MOJO_RULE_KEYS.REACTION_RECEIVED_DAILY, points: 5, kind: 'daily' },
];

export interface MojoLevelInfo {
  level: number;
  levelStart: number;
  nextLevelAt: number | null;
  progress: number;
  remaining: number;
  maxLevel: number;
}

/** The server's thresholds when they start at 0 and rise strictly, else the defaults. */
export function effectiveLevels(levels: readonly number[] | null | undefined): readonly number[] {
  const list = levels ?? [];
  const valid = list.length > 0 && list[0] === 0 && list.every((value, i) => i === 0 || value > list[i - 1]!);
  return valid ? list : DEFAULT_MOJO_LEVELS;
}

/** The server's rules when it sent any, else the defaults. */
export function effectiveRules(rules: readonly MojoRule[] | null | undefined): readonly MojoRule[] {
  return rules && rules.length > 0 ? rules : DEFAULT_MOJO_RULES;
}

export function levelForPoints(points: number, levels: readonly number[] = DEFAULT_MOJO_LEVELS): MojoLevelInfo {
  const table = levels.length > 0 ? levels : DEFAULT_MOJO_LEVELS;
  const value = Number.isFinite(points) && points > 0 ? points : 0;
  let index = 0;
  for (let i = 0; i < table.length; i++) if (table[i]! <= value) index = i;
  const levelStart = table[index]!;
  const nextLevelAt = index + 1 < table.length ? table[index + 1]! : null;
  const span = nextLevelAt === null ? 0 : nextLevelAt - levelStart;
  return {
    level: index + 1,
    levelStart,
    nextLevelAt,
    progress: nextLevelAt === null || span <= 0 ? 1 : Math.min(1, (value - levelStart) / span),
    remaining: nextLevelAt === null ? 0 : Math.max(0, nextLevelAt - value),
    maxLevel: table.length,
  };
}

/** The name of a level (1 to 10); a level outside takes the nearest name. */
export function levelName(level: number): string {
  const names = [
    t`Newcomer`,
    t`Regular`,
    t`Local`,
    t`Insider`,
    t`Fixture`,
    t`Ringleader`,
    t`Veteran`,
    t`Mainstay`,
    t`Legend`,
    t`Keystone`,
  ];
  const index = Math.min(names.length, Math.max(1, Math.round(Number.isFinite(level) ? level : 1))) - 1;
  return names[index]!;
}

/** The points of a rule, or null when the rules do not name it. */
export function rulePoints(rules: readonly MojoRule[], key: string): number | null {
  const rule = rules.find((entry) => entry.key === key);
  return rule && Number.isFinite(rule.points) ? rule.points : null;
}

/** The daily card's dots: how many, and how many are filled. */
export function dailyDots(dailyCap: number, dailyEarned: number, rulePointsValue: number | null): { dots: number; filled: number } {
  const points = rulePointsValue && rulePointsValue > 0 ? rulePointsValue : 5;
  if (!(dailyCap > 0)) return { dots: 4, filled: 0 };
  const dots = Math.max(1, Math.round(dailyCap / points));
  return { dots, filled: Math.min(dots, Math.floor(Math.min(dailyEarned, dailyCap) / points)) };
}
