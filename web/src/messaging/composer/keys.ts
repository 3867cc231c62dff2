// What a key press in the message box does, as a table the box consults after
// the suggestion list had its turn: the formatting shortcuts, leaving an
// edit or a reply, sending, and line breaks.

export type ComposerKeyAction = 'bold' | 'italic' | 'underline' | 'cancel-edit' | 'cancel-reply' | 'submit' | 'newline' | 'none';

export interface ComposerKey {
  key: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  repeat?: boolean;
  /** An input method is composing text; Enter belongs to it. */
  isComposing?: boolean;
}

export interface ComposerKeyContext {
  /** Apple systems take Command where others take Ctrl. */
  apple: boolean;
  narrow: boolean;
  editing: boolean;
  replying: boolean;
}

const FORMAT_KEYS: Record<string, ComposerKeyAction> = { b: 'bold', i: 'italic', u: 'underline' };

export function composerKeyAction(event: ComposerKey, context: ComposerKeyContext): ComposerKeyAction {
  const primary = context.apple ? event.metaKey : event.ctrlKey;
  if (primary && !event.shiftKey && !event.altKey) {
    const format = FORMAT_KEYS[event.key.toLowerCase()];
    if (format) return format;
  }
  if (event.key === 'Escape') {
    if (context.editing) return 'cancel-edit';
    if (context.replying) return 'cancel-reply';
    return 'none';
  }
  if (event.key === 'Enter' && !event.isComposing) {
    if (event.shiftKey) return 'newline';
    if (event.repeat && !context.narrow) return 'none';
    return 'submit';
  }
  return 'none';
}

/** Apple systems by the platform the page reports (Mac, iPhone, iPad). */
export function isApplePlatform(): boolean {
  if (typeof navigator === 'undefined') return false;
  const platform = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform ?? navigator.platform ?? '';
  return /mac|iphone|ipad|ipod/i.test(platform);
}
