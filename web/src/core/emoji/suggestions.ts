// The composer's suggestion triggers and the insertion of a chosen option:
// which trigger the text before the caret ends in, which channels a "#" or
// "#!" lists, and the text and caret after choosing.

export type TriggerType = 'command' | 'emoji' | 'voice-channel' | 'channel' | 'mention';

export interface Trigger {
  type: TriggerType;
  query: string;
  /** Where the trigger begins in the text. */
  position: number;
}

const RULES: readonly { type: Exclude<TriggerType, 'command'>; pattern: RegExp; prefix: number }[] = [
  { type: 'emoji', pattern: /(^|\s)(:[a-zA-Z0-9_+-]{2,})$/, prefix: 1 },
  { type: 'voice-channel', pattern: /(^|\s)(#![a-zA-Z0-9_-]{0,32})$/, prefix: 2 },
  { type: 'channel', pattern: /(^|\s)(#[a-zA-Z0-9_-]{0,32})$/, prefix: 1 },
  { type: 'mention', pattern: /(^|\s)(@[a-zA-Z0-9_]{0,32})$/, prefix: 1 },
];

/** The trigger that the text before the caret ends in, or null. */
export function detectTrigger(beforeCaret: string): Trigger | null {
  const command = /^\/(\S+)$/.exec(beforeCaret);
  if (command) return { type: 'command', query: command[1], position: 0 };
  for (const rule of RULES) {
    const match = rule.pattern.exec(beforeCaret);
    if (!match) continue;
    const position = match.index + match[1].length;
    return { type: rule.type, query: match[2].slice(rule.prefix), position };
  }
  return null;
}

export const TEXT_CHANNEL_TYPES = [
  'text',
  'announcement',
  'tasks',
  'task',
  'task_channel',
  'calendar',
  'calendar_channel',
  'event',
  'events',
] as const;
export const VOICE_CHANNEL_TYPES = ['voice', 'video', 'stage'] as const;

/** The channel kinds a "#" (text-like) or "#!" (voice) trigger lists. */
export function channelTypesFor(type: 'channel' | 'voice-channel'): readonly string[] {
  return type === 'voice-channel' ? VOICE_CHANNEL_TYPES : TEXT_CHANNEL_TYPES;
}

/**
 * The text after choosing an option: the trigger up to the caret replaced by
 * the inserted text and one space; the caret goes right after that space.
 */
export function applySuggestion(
  text: string,
  trigger: { position: number },
  caret: number,
  inserted: string,
): { text: string; caret: number } {
  const head = text.slice(0, trigger.position) + inserted + ' ';
  return { text: head + text.slice(caret), caret: head.length };
}

/** A GIF address as sent: origin and path only, when it parses. */
export function gifSendUrl(result: {
  url?: string;
  media_formats?: Partial<Record<'gif' | 'mp4' | 'tinygif' | 'nanogif', { url?: string }>>;
}): string {
  const raw = result.media_formats?.gif?.url || result.media_formats?.mp4?.url || result.url || '';
  try {
    const parsed = new URL(raw);
    return parsed.origin + parsed.pathname;
  } catch {
    return raw;
  }
}
