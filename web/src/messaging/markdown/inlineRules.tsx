// The inline parser of message text: an ordered list of rules, each tried at
// the characters that can open one ("|", "<", ":", "@", "#", "$"); the first
// rule that matches renders its piece and the walk goes on after it. Every
// rule also has a plain form for previews and notifications.
import { cloneElement, isValidElement, type ReactNode } from 'react';
import { emojiForShortcode } from '../../core/emoji/index.ts';
import { knownMentionName } from './mentionUsers.ts';
import { MathView } from './MathView.tsx';
import {
  ChannelMention,
  CustomEmoji,
  ShortcodeEmoji,
  NameMention,
  RoleMention,
  SlashCommand,
  Spoiler,
  TimestampPill,
  UserMention,
  type MentionHandler,
} from './pills.tsx';
import { tokenDate, type TimestampFormat } from './timestamps.ts';

/** Nesting depth (spoilers inside spoilers) at which parsing stops. */
export const MAX_INLINE_DEPTH = 6;

export type ChannelResolution = string | { name: string; type?: string | null } | null | undefined;

export interface InlineContext {
  onUserMention?: MentionHandler;
  onChannelMention?: (idOrName: string) => void;
  /** User id to a name (plain text only; pills resolve their own). */
  mentionResolver?: (userId: string) => string | null | undefined;
  channelResolver?: (channelId: string) => ChannelResolution;
  roleResolver?: (roleId: string) => { name: string; color?: string | null } | null | undefined;
  /** The message's mention list ({id, username, name}). */
  mentions?: readonly unknown[] | null;
}

/** A match: its length and its captured parts (index 0 is the whole match). */
export type InlineMatch = readonly string[];

export type ParseNested = (text: string) => ReactNode;

export interface InlineRule {
  name: string;
  /** Sticky pattern, tried at the current position. */
  pattern: RegExp;
  /** Tried only at the start of the text or after whitespace, "(", "[" or "{". */
  wordStart?: boolean;
  /** A matcher of its own, used instead of the pattern. */
  match?: (text: string, at: number) => InlineMatch | null;
  render: (match: InlineMatch, key: string, context: InlineContext, parse: ParseNested) => ReactNode;
  plain: (match: InlineMatch, context: InlineContext, plain: (text: string) => string) => string;
}

const ID = '[A-Za-z0-9_-]{16,}';
const DELIMITER_SCAN_LIMIT = 64;

/**
 * A spoiler from `at`: "||" text "||". Spoilers nest: inside one, a "||" at
 * the start or after whitespace (or right after another opening one) and
 * followed by a visible character opens an inner spoiler, any other closes
 * the innermost. When the delimiters do not balance, the shortest spoiler
 * is taken.
 */
export function matchSpoiler(text: string, at: number): InlineMatch | null {
  if (!text.startsWith('||', at)) return null;
  let depth = 1;
  let openerEnd = at + 2;
  let seen = 0;
  let index = text.indexOf('||', at + 2);
  while (index !== -1 && seen < DELIMITER_SCAN_LIMIT) {
    seen += 1;
    const after = text[index + 2];
    const atStart = index === openerEnd || /\s/.test(text[index - 1]);
    if (atStart && after !== undefined && !/\s/.test(after)) {
      depth += 1;
      openerEnd = index + 2;
    } else {
      depth -= 1;
      if (depth === 0) {
        const inner = text.slice(at + 2, index);
        if (inner.length > 0) return [text.slice(at, index + 2), inner];
        break;
      }
    }
    index = text.indexOf('||', index + 2);
  }
  const shortest = /\|\|([\s\S]+?)\|\|/y;
  shortest.lastIndex = at;
  const found = shortest.exec(text);
  return found ? [found[0], found[1]] : null;
}

function resolveChannel(context: InlineContext, id: string): { name: string; type?: string | null } {
  const resolved = context.channelResolver?.(id);
  if (typeof resolved === 'string' && resolved) return { name: resolved };
  if (resolved && typeof resolved === 'object' && resolved.name) return resolved;
  return { name: id };
}

const HEX_COLOUR = /^(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

export const ALL_INLINE_RULES: readonly InlineRule[] = [
  {
    name: 'spoiler',
    pattern: /\|\|/y,
    match: matchSpoiler,
    render: (match, key, _context, parse) => <Spoiler key={key}>{parse(match[1])}</Spoiler>,
    plain: (match, _context, plain) => plain(match[1]),
  },
  {
    name: 'timestamp',
    pattern: /<t:(-?\d+)(?::([tTdDfFR]))?>/y,
    render: (match, key) => <TimestampPill key={key} seconds={Number(match[1])} format={(match[2] as TimestampFormat) || 'R'} />,
    plain: (match) => tokenDate(Number(match[1]))?.toLocaleString() ?? 'Invalid Date',
  },
  {
    name: 'slashCommand',
    pattern: /<\/([A-Za-z0-9_][A-Za-z0-9_ -]{0,63}):([A-Za-z0-9_-]+)>/y,
    render: (match, key) => <SlashCommand key={key} name={match[1]} />,
    plain: (match) => `/${match[1]}`,
  },
  {
    name: 'roleMention',
    pattern: new RegExp(`<@&(${ID})>`, 'y'),
    render: (match, key, context) => {
      const role = context.roleResolver?.(match[1]);
      return <RoleMention key={key} name={role?.name || match[1]} color={role?.color} />;
    },
    plain: (match, context) => `@${context.roleResolver?.(match[1])?.name || match[1]}`,
  },
  {
    name: 'userMention',
    pattern: new RegExp(`<@!?(everyone|here|${ID})>`, 'y'),
    render: (match, key, context) => (
      <UserMention key={key} userId={match[1]} mentions={context.mentions} onUserMention={context.onUserMention} />
    ),
    plain: (match, context) => `@${context.mentionResolver?.(match[1]) || knownMentionName(match[1], context.mentions) || match[1]}`,
  },
  {
    name: 'channelMention',
    pattern: new RegExp(`<#(${ID})>`, 'y'),
    render: (match, key, context) => {
      const channel = resolveChannel(context, match[1]);
      return (
        <ChannelMention key={key} name={channel.name} type={channel.type} onOpen={() => context.onChannelMention?.(match[1])} />
      );
    },
    plain: (match, context) => `#${resolveChannel(context, match[1]).name}`,
  },
  {
    name: 'customEmoji',
    pattern: /<(a)?:([A-Za-z0-9_]+):([A-Za-z0-9]+)>/y,
    render: (match, key) => <CustomEmoji key={key} id={match[3]} name={match[2]} />,
    plain: (match) => `:${match[2]}:`,
  },
  {
    name: 'mathBlock',
    pattern: /\$\$([^$]+)\$\$/y,
    render: (match, key) => <MathView key={key} source={match[1]} display />,
    plain: (match) => match[1],
  },
  {
    name: 'mathInline',
    pattern: /\$(?!\s)([^$]*[^$\s])\$(?!\$)/y,
    render: (match, key) => <MathView key={key} source={match[1]} display={false} />,
    plain: (match) => match[1],
  },
  {
    name: 'shortcode',
    pattern: /:([A-Za-z0-9_+-]{1,64}):(?::skin-tone-([1-5]):)?/y,
    render: (match, key) => {
      const emoji = emojiForShortcode(match[1], match[2] ? Number(match[2]) : undefined);
      if (emoji === null) return match[2] ? match[0] : <ShortcodeEmoji key={key} name={match[1]} text={match[0]} />;
      return (
        <span key={key} className="md-emoji" title={`:${match[1]}:`}>
          {emoji}
        </span>
      );
    },
    plain: (match) => emojiForShortcode(match[1], match[2] ? Number(match[2]) : undefined) ?? match[0],
  },
  {
    name: 'plainMention',
    pattern: /@([A-Za-z0-9_]{2,32})(?![A-Za-z0-9_/])/y,
    wordStart: true,
    render: (match, key, context) => <NameMention key={key} name={match[1]} onUserMention={context.onUserMention} />,
    plain: (match) => match[0],
  },
  {
    name: 'bareChannel',
    pattern: /#([A-Za-z][A-Za-z0-9_-]{0,63})(?![A-Za-z0-9_/-])/y,
    wordStart: true,
    render: (match, key, context) => {
      if (HEX_COLOUR.test(match[1])) return match[0];
      return <ChannelMention key={key} name={match[1]} onOpen={() => context.onChannelMention?.(match[1])} />;
    },
    plain: (match) => match[0],
  },
];

/** The rules of the compact surface: all but math. */
export const COMPACT_INLINE_RULES: readonly InlineRule[] = ALL_INLINE_RULES.filter(
  (rule) => rule.name !== 'mathBlock' && rule.name !== 'mathInline',
);

const TRIGGERS = /[|<:@#$]/g;
const WORD_START = /[\s([{]/;

function runRule(rule: InlineRule, text: string, at: number): InlineMatch | null {
  if (rule.match) return rule.match(text, at);
  rule.pattern.lastIndex = at;
  return rule.pattern.exec(text);
}

/**
 * Walks the text: at each trigger character the rules are tried in order, and
 * the first whose `piece` is not null contributes it. Answers the runs of
 * plain text and the pieces in order, or null when nothing matched.
 */
function walk<T>(text: string, rules: readonly InlineRule[], piece: (rule: InlineRule, match: InlineMatch, at: number) => T | null): (string | T)[] | null {
  const parts: (string | T)[] = [];
  let plainStart = 0;
  const triggers = new RegExp(TRIGGERS.source, 'g');
  let found = triggers.exec(text);
  while (found) {
    const at = found.index;
    const atWordStart = at === 0 || WORD_START.test(text[at - 1]);
    for (const rule of rules) {
      if (rule.wordStart && !atWordStart) continue;
      const match = runRule(rule, text, at);
      if (!match || match[0].length === 0) continue;
      const result = piece(rule, match, at);
      if (result === null) continue;
      if (at > plainStart) parts.push(text.slice(plainStart, at));
      parts.push(result);
      plainStart = at + match[0].length;
      triggers.lastIndex = plainStart;
      break;
    }
    found = triggers.exec(text);
  }
  if (parts.length === 0) return null;
  if (plainStart < text.length) parts.push(text.slice(plainStart));
  return parts;
}

/** The text with its inline tokens rendered: the text itself when nothing matched, else a list of runs and pieces. */
export function parseInline(
  text: string,
  rules: readonly InlineRule[],
  context: InlineContext,
  keyPrefix = 'i',
  depth = 0,
): ReactNode {
  if (depth >= MAX_INLINE_DEPTH || rules.length === 0 || !text) return text;
  const parts = walk<ReactNode>(text, rules, (rule, match, at) => {
    const key = `${keyPrefix}-${at}`;
    const node = rule.render(match, key, context, (inner) => parseInline(inner, rules, context, key, depth + 1));
    // A rule whose rendering is the matched text itself did not match.
    if (typeof node === 'string' && node === match[0]) return null;
    return isValidElement(node) && node.key === null ? cloneElement(node, { key }) : node;
  });
  return parts ?? text;
}

/** The text with every inline token in its plain form. */
export function plainInline(text: string, rules: readonly InlineRule[], context: InlineContext, depth = 0): string {
  if (depth >= MAX_INLINE_DEPTH || rules.length === 0 || !text) return text;
  const parts = walk<string>(text, rules, (rule, match) => {
    if (rule.name === 'shortcode' && emojiForShortcode(match[1]) === null) return null;
    if (rule.name === 'bareChannel' && HEX_COLOUR.test(match[1])) return null;
    return rule.plain(match, context, (inner) => plainInline(inner, rules, context, depth + 1));
  });
  return parts ? parts.join('') : text;
}
