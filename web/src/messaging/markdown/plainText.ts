// Message text reduced to plain text, for previews and notifications: every
// inline token in its plain form, the markdown marks taken away.
import { ALL_INLINE_RULES, plainInline, type InlineContext } from './inlineRules.tsx';

export function toPlainText(text: string | null | undefined, context: InlineContext = {}): string {
  if (!text) return '';
  let result = plainInline(text, ALL_INLINE_RULES, context);
  // Fenced code keeps its content; inline code loses its backticks.
  result = result.replace(/```[^\n]*\n?([\s\S]*?)```/g, (_match, code: string) => code.replace(/\n$/, ''));
  result = result.replace(/`([^`\n]+)`/g, '$1');
  // Line-start marks: headings, quotes, small text; list markers become bullets.
  result = result.replace(/^[ \t]*#{1,6}[ \t]+/gm, '');
  result = result.replace(/^[ \t]*(?:>[ \t]?)+/gm, '');
  result = result.replace(/^[ \t]*-#[ \t]+/gm, '');
  result = result.replace(/^[ \t]*(?:[-*+]|\d+[.)])[ \t]+/gm, '• ');
  // Emphasis marks, longest first.
  result = result.replace(/\*\*\*([^*]+)\*\*\*/g, '$1');
  result = result.replace(/\*\*([^*]+)\*\*/g, '$1');
  result = result.replace(/__([^_]+)__/g, '$1');
  result = result.replace(/\*([^*\n]+)\*/g, '$1');
  result = result.replace(/(^|[^\w])_([^_\n]+)_(?!\w)/g, '$1$2');
  result = result.replace(/~~([^~]+)~~/g, '$1');
  // Links keep their text.
  result = result.replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1');
  return result
    .replace(/[ \t]+/g, ' ')
    .replace(/\n{2,}/g, '\n')
    .trim();
}
