// The message length against the account's limit, counted in code points.

export interface LengthCounter {
  max: number;
  used: number;
  remaining: number;
  over: boolean;
  /** Close enough to the limit to show the counter. */
  show: boolean;
}

export function codePointLength(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

/** Null when there is no limit (0). */
export function lengthCounter(text: string, max: number): LengthCounter | null {
  if (!max || max <= 0) return null;
  const used = codePointLength(text);
  const remaining = max - used;
  return { max, used, remaining, over: remaining < 0, show: remaining <= Math.ceil(max / 10) };
}

const USER_MENTION = /<@[A-Za-z0-9_-]+>/g;
const MENTION_COUNTS_AS = 2;
const MENTION_MAX_LENGTH = 43;

/** The length of an edit as judged against the text it replaces: short user mentions count as 2. */
export function mentionAdjustedLength(text: string): number {
  let length = codePointLength(text);
  for (const [token] of text.matchAll(USER_MENTION)) {
    const tokenLength = codePointLength(token);
    if (tokenLength <= MENTION_MAX_LENGTH) length -= tokenLength - MENTION_COUNTS_AS;
  }
  return length;
}
