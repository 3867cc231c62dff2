// The one renderer of message text for every surface (message bodies, embed
// texts, one-line previews, compact rows): markdown with tables, task lists,
// strike-through and line breaks (no indented code blocks), every element
// drawn by the client's own component, and every run of text passed through
// the inline parser (mentions, emoji, spoilers, math, time pills). Single-line
// surfaces flatten the block elements.
import { Children, memo, useMemo, type ComponentPropsWithoutRef, type ReactNode } from 'react';
import Markdown, { type Components, type ExtraProps } from 'react-markdown';
import remarkBreaks from 'remark-breaks';
import remarkGfm from 'remark-gfm';
import { useLingui } from '@lingui/react/macro';
import { Callout } from './Callout.tsx';
import { CodeBlock } from './CodeBlock.tsx';
import { ALL_INLINE_RULES, COMPACT_INLINE_RULES, parseInline, type InlineContext, type InlineRule } from './inlineRules.tsx';
import { MarkdownImage, MarkdownLink } from './links.tsx';
import type { MentionHandler } from './pills.tsx';
import { emojiForShortcode, getEmojiByName } from '../../core/emoji/index.ts';
import { CALLOUT_TYPES, rehypeMessageBlocks, remarkNoIndentedCode, type CalloutType } from './treePlugins.ts';
import './markdown.css';

export type Surface = 'message' | 'embed' | 'inline' | 'compact';

export const MAX_CONTENT_LENGTH = 40_000;
const MAX_QUOTE_DEPTH = 4;

interface SurfaceRules {
  rules: readonly InlineRule[];
  blocked: ReadonlySet<string>;
  singleLine: boolean;
}

const HEADINGS = ['h1', 'h2', 'h3', 'h4', 'h5', 'h6'];
const FLATTENED = new Set([
  ...HEADINGS,
  'blockquote',
  'ul',
  'ol',
  'li',
  'hr',
  'img',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
  'pre',
  'codeblock',
  'a',
]);

export const SURFACES: Record<Surface, SurfaceRules> = {
  message: { rules: ALL_INLINE_RULES, blocked: new Set(), singleLine: false },
  embed: { rules: ALL_INLINE_RULES, blocked: new Set(HEADINGS), singleLine: false },
  inline: { rules: ALL_INLINE_RULES, blocked: FLATTENED, singleLine: true },
  compact: { rules: COMPACT_INLINE_RULES, blocked: FLATTENED, singleLine: true },
};

/** The text as the parser gets it: ">>> " quotes the rest, overlong text is cut, deep quotes are flattened to four levels. */
export function prepareMessageText(content: string): string {
  let text = content;
  if (text.startsWith('>>> ')) {
    text = text
      .slice(4)
      .split('\n')
      .map((line) => `> ${line}`)
      .join('\n');
  }
  if (text.length > MAX_CONTENT_LENGTH) text = `${text.slice(0, MAX_CONTENT_LENGTH)}…`;
  return text.replace(/^(?:>[ \t]*){5,}/gm, '> '.repeat(MAX_QUOTE_DEPTH));
}

/**
 * True when the text holds nothing markdown or the inline parser would
 * change: it is then drawn as one paragraph without running the parser,
 * which gives the same result for the plain messages that are most of a
 * conversation.
 */
export function isPlainText(text: string): boolean {
  return !/[\\`*_~[\]()<>#|!$:@&=+\-\n\r\t]|^\s*\d+[.)]|https?:|www\./i.test(text);
}

type Props<Tag extends keyof React.JSX.IntrinsicElements> = ComponentPropsWithoutRef<Tag> & ExtraProps;

interface SourceNode {
  position?: { start?: { offset?: number } };
  properties?: Record<string, unknown>;
}

function buildComponents(surface: Surface, context: InlineContext, source: string, labels: { completed: string; notCompleted: string }): Components {
  const { rules, blocked, singleLine } = SURFACES[surface];
  let keys = 0;
  const inline = (children: ReactNode): ReactNode =>
    Children.map(children, (child) => (typeof child === 'string' ? parseInline(child, rules, context, `t${(keys += 1)}`) : child));
  const flat = (children: ReactNode, trailer = '') => (
    <>
      {inline(children)}
      {trailer}
    </>
  );
  const isBlocked = (tag: string) => blocked.has(tag);

  const textTag =
    <Tag extends 'em' | 'del' | 'span' | 'sup' | 'sub'>(Tag: Tag) =>
    ({ node: _node, children, ...rest }: Props<Tag>) => {
      const Element = Tag as 'span';
      return <Element {...(rest as ComponentPropsWithoutRef<'span'>)}>{inline(children)}</Element>;
    };

  const heading = (Tag: (typeof HEADINGS)[number]) =>
    function Heading({ children }: Props<'h1'>) {
      if (isBlocked(Tag)) return flat(children, singleLine ? ' ' : '');
      const Element = Tag as 'h1';
      return <Element className="md-heading">{inline(children)}</Element>;
    };

  const components: Components = {
    p: ({ children }) => (singleLine ? <span className="md-p">{inline(children)} </span> : <p className="md-p">{inline(children)}</p>),
    span: ({ node, children }) => {
      const classes = (node as SourceNode | undefined)?.properties?.className;
      const subtext = Array.isArray(classes) && classes.includes('md-subtext');
      return <span className={subtext ? 'md-subtext' : undefined}>{inline(children)}</span>;
    },
    br: () => (singleLine ? <> </> : <br />),
    em: textTag('em'),
    del: textTag('del'),
    sup: textTag('sup'),
    sub: textTag('sub'),
    strong: ({ node, children }) => {
      const offset = (node as SourceNode | undefined)?.position?.start?.offset;
      if (offset !== undefined && source[offset] === '_') return <u>{inline(children)}</u>;
      return <strong>{inline(children)}</strong>;
    },
    h1: heading('h1'),
    h2: heading('h2'),
    h3: heading('h3'),
    h4: heading('h4'),
    h5: heading('h5'),
    h6: heading('h6'),
    blockquote: ({ node, children }) => {
      if (isBlocked('blockquote')) return flat(children);
      const callout = (node as SourceNode | undefined)?.properties?.dataCallout;
      if (typeof callout === 'string' && (CALLOUT_TYPES as readonly string[]).includes(callout)) {
        return <Callout type={callout as CalloutType}>{children}</Callout>;
      }
      return <blockquote className="md-quote">{children}</blockquote>;
    },
    ul: ({ children, className }) => (isBlocked('ul') ? flat(children) : <ul className={className ?? 'md-list'}>{children}</ul>),
    ol: ({ children, start, className }) =>
      isBlocked('ol') ? (
        flat(children)
      ) : (
        <ol className={className ?? 'md-list'} start={start}>
          {children}
        </ol>
      ),
    li: ({ children, className }) => (isBlocked('li') ? flat(children, ' ') : <li className={className}>{inline(children)}</li>),
    input: ({ type, checked }) =>
      type === 'checkbox' ? (
        <span className="md-task" data-checked={checked ? 'true' : 'false'} role="img" aria-label={checked ? labels.completed : labels.notCompleted}>
          {checked ? '✓' : ''}
        </span>
      ) : null,
    hr: () => (isBlocked('hr') ? null : <hr className="md-rule" />),
    table: ({ children }) =>
      isBlocked('table') ? (
        flat(children)
      ) : (
        <div className="md-table-frame">
          <table className="md-table">{children}</table>
        </div>
      ),
    thead: ({ children }) => (isBlocked('thead') ? flat(children) : <thead>{children}</thead>),
    tbody: ({ children }) => (isBlocked('tbody') ? flat(children) : <tbody>{children}</tbody>),
    tr: ({ children }) => (isBlocked('tr') ? flat(children) : <tr>{children}</tr>),
    th: ({ children, style }) => (isBlocked('th') ? flat(children, ' ') : <th style={style}>{inline(children)}</th>),
    td: ({ children, style }) => (isBlocked('td') ? flat(children, ' ') : <td style={style}>{inline(children)}</td>),
    img: ({ src, alt }) => (isBlocked('img') ? <>{alt}</> : <MarkdownImage src={typeof src === 'string' ? src : undefined} alt={alt} />),
    a: ({ href, children }) => (isBlocked('a') ? flat(children) : <MarkdownLink href={href}>{inline(children)}</MarkdownLink>),
    pre: ({ children }) => <>{children}</>,
    code: ({ className, children }) => {
      const text = String(Children.toArray(children).join(''));
      const language = /language-(\S+)/.exec(className ?? '')?.[1] ?? null;
      const block = language !== null || text.includes('\n');
      if (!block) return <code className="md-code-inline">{text}</code>;
      if (isBlocked('codeblock')) {
        const flatText = text.replace(/\n$/, '');
        return <code className="md-code-inline">{singleLine ? flatText.replace(/\s*\n\s*/g, ' ') : flatText}</code>;
      }
      return <CodeBlock code={text} language={language} />;
    },
    section: ({ children, className }) => <section className={className}>{children}</section>,
  };
  return components;
}

const JUMBO_MAX = 27;
const EMOJI_PIECE = /<a?:[A-Za-z0-9_]+:[A-Za-z0-9]+>|:[A-Za-z0-9_+-]{1,64}:|\p{Regional_Indicator}{2}|\p{Extended_Pictographic}(?:\p{Emoji_Modifier}|\ufe0f|\u20e3)*(?:\u200d\p{Extended_Pictographic}(?:\p{Emoji_Modifier}|\ufe0f)*)*/gu;

/** A text of nothing but emoji (standard, custom or known shortcodes; at most 27) shows them large. */
export function isJumboEmoji(text: string): boolean {
  let count = 0;
  let unknown = false;
  const rest = text.replace(EMOJI_PIECE, (piece) => {
    count += 1;
    if (piece.startsWith(':') && emojiForShortcode(piece.slice(1, -1)) === null && !getEmojiByName(piece.slice(1, -1))) unknown = true;
    return '';
  });
  return !unknown && count > 0 && count <= JUMBO_MAX && rest.trim() === '';
}

export interface MessageContentProps {
  content: string | null | undefined;
  className?: string;
  surface?: Surface;
  /** The message's mention list ({id, username, name}). */
  mentions?: readonly unknown[] | null;
  onUserMention?: MentionHandler;
  onChannelMention?: (idOrName: string) => void;
  channelResolver?: InlineContext['channelResolver'];
  roleResolver?: InlineContext['roleResolver'];
}

const REMARK_PLUGINS = [remarkGfm, remarkBreaks, remarkNoIndentedCode];
const REHYPE_PLUGINS = [rehypeMessageBlocks];

function MessageContentView({
  content,
  className,
  surface = 'message',
  mentions,
  onUserMention,
  onChannelMention,
  channelResolver,
  roleResolver,
}: MessageContentProps) {
  const { t } = useLingui();
  const completed = t`Completed`;
  const notCompleted = t`Not completed`;
  const source = useMemo(() => (content ? prepareMessageText(content) : ''), [content]);
  const context = useMemo<InlineContext>(
    () => ({ onUserMention, onChannelMention, channelResolver, roleResolver, mentions }),
    [onUserMention, onChannelMention, channelResolver, roleResolver, mentions],
  );
  const plain = isPlainText(source);
  const components = useMemo(
    () => (plain ? null : buildComponents(surface, context, source, { completed, notCompleted })),
    [plain, surface, context, source, completed, notCompleted],
  );
  if (!source.trim()) return null;

  const singleLine = SURFACES[surface].singleLine;
  const Wrapper = singleLine ? 'span' : 'div';
  const jumbo = surface === 'message' && isJumboEmoji(source);
  const classes = ['md-root', singleLine ? 'md-inline' : 'md-block', jumbo && 'md-jumbo', className].filter(Boolean).join(' ');
  if (!components) {
    const text = source.trim();
    return <Wrapper className={classes}>{singleLine ? <span className="md-p">{text} </span> : <p className="md-p">{text}</p>}</Wrapper>;
  }
  return (
    <Wrapper className={classes}>
      <Markdown remarkPlugins={REMARK_PLUGINS} rehypePlugins={REHYPE_PLUGINS} components={components}>
        {source}
      </Markdown>
    </Wrapper>
  );
}

export const MessageContent = memo(MessageContentView);
