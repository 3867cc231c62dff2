// The formatting toolbar shown over a selection in the message box, and the
// formatting guide: rows of markdown with their look, inserted at the caret
// when clicked.
import { Bold, BookOpen, Code, EyeOff, Italic, Link, Quote, Strikethrough, Underline } from 'lucide-react';
import { useLingui } from '@lingui/react/macro';
import type { ReactNode } from 'react';
import { Modal } from '../../shell/ui/index.ts';
import { MessageContent } from '../markdown/MessageContent.tsx';
import type { FormatKind } from './formatting.ts';

export interface ToolbarButton {
  kind: FormatKind | 'guide';
  label: string;
  marker: string;
  shortcut?: string;
  icon: ReactNode;
}

export function FormatToolbar({ apple, onFormat, onGuide }: { apple: boolean; onFormat: (kind: FormatKind) => void; onGuide: () => void }) {
  const { t } = useLingui();
  const mod = apple ? '⌘' : 'Ctrl+';
  const buttons: ToolbarButton[] = [
    { kind: 'bold', label: t`Bold`, marker: '**', shortcut: `${mod}B`, icon: <Bold size={16} /> },
    { kind: 'italic', label: t`Italic`, marker: '*', shortcut: `${mod}I`, icon: <Italic size={16} /> },
    { kind: 'underline', label: t`Underline`, marker: '__', shortcut: `${mod}U`, icon: <Underline size={16} /> },
    { kind: 'strike', label: t`Strikethrough`, marker: '~~', icon: <Strikethrough size={16} /> },
    { kind: 'spoiler', label: t`Spoiler`, marker: '||', icon: <EyeOff size={16} /> },
    { kind: 'code', label: t`Code`, marker: '`', icon: <Code size={16} /> },
    { kind: 'quote', label: t`Quote`, marker: '>', icon: <Quote size={16} /> },
    { kind: 'link', label: t`Link`, marker: '[text](url)', icon: <Link size={16} /> },
  ];
  return (
    <div className="composer-toolbar" role="toolbar" aria-label={t`Formatting`} data-testid="format-toolbar">
      {buttons.map((button) => (
        <button
          key={button.kind}
          type="button"
          className="k-toolbar-btn"
          aria-label={button.label}
          data-tip={`${button.label} · ${button.marker}${button.shortcut ? `  ${button.shortcut}` : ''}`}
          // Keep the box's selection: a press must not move the focus.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onFormat(button.kind as FormatKind)}
        >
          {button.icon}
        </button>
      ))}
      <button type="button" className="k-toolbar-btn" aria-label={t`Formatting guide`} data-tip={t`Formatting guide`} onMouseDown={(event) => event.preventDefault()} onClick={onGuide}>
        <BookOpen size={16} />
      </button>
    </div>
  );
}

interface GuideRow {
  source: string;
  /** Block rows go on a line of their own. */
  block?: boolean;
}

/** The guide's rows by section; the words come from the catalog. */
export function guideSections(words: Record<string, string>, appUrl: string, inAnHour: number): { title: string; rows: GuideRow[] }[] {
  return [
    {
      title: words.text,
      rows: [
        { source: `**${words.bold}**` },
        { source: `*${words.italic}*` },
        { source: `__${words.underline}__` },
        { source: `~~${words.strikethrough}~~` },
        { source: `||${words.spoiler}||` },
        { source: `\`${words.code}\`` },
        { source: `[${words.linkText}](${appUrl})` },
      ],
    },
    {
      title: words.posts,
      rows: [
        { source: `# ${words.bigTitle}`, block: true },
        { source: `## ${words.section}`, block: true },
        { source: `-# ${words.smallGrey}`, block: true },
        { source: `- ${words.listItem}`, block: true },
        { source: `1. ${words.numberedItem}`, block: true },
        { source: `- [ ] ${words.toDo}\n- [x] ${words.done}`, block: true },
        { source: `> ${words.quote}`, block: true },
        { source: `> [!NOTE]\n> ${words.note}`, block: true },
        { source: `> [!TIP]\n> ${words.tip}`, block: true },
        { source: `> [!WARNING]\n> ${words.warning}`, block: true },
        { source: `| ${words.day} | ${words.time} |\n| --- | --- |\n| ${words.sat} | 20:00 |`, block: true },
        { source: "```js\nconsole.log('hi');\n```", block: true },
        { source: '---', block: true },
      ],
    },
    {
      title: words.extras,
      rows: [{ source: `<t:${inAnHour}:R>` }, { source: `<t:${inAnHour}:F>` }, { source: ':tada:' }, { source: '$e^{i\\pi} + 1 = 0$' }],
    },
  ];
}

export function FormattingGuide({ isOpen, onClose, onInsert, appUrl }: { isOpen: boolean; onClose: () => void; onInsert: (text: string, block: boolean) => void; appUrl: string }) {
  const { t } = useLingui();
  const words = {
    text: t`Text`,
    posts: t`Posts`,
    extras: t`Extras`,
    bold: t`bold`,
    italic: t`italic`,
    underline: t`underline`,
    strikethrough: t`strikethrough`,
    spoiler: t`spoiler`,
    code: t`code`,
    linkText: t`link text`,
    bigTitle: t`Big title`,
    section: t`Section`,
    smallGrey: t`Small grey text`,
    listItem: t`List item`,
    numberedItem: t`Numbered item`,
    toDo: t`To do`,
    done: t`Done`,
    quote: t`Quote`,
    note: t`Something to know`,
    tip: t`A helpful hint`,
    warning: t`Be careful`,
    day: t`Day`,
    time: t`Time`,
    sat: t`Sat`,
  };
  // The examples' time is read when the guide opens.
  // eslint-disable-next-line react-hooks/purity
  const inAnHour = Math.floor(Date.now() / 1000) + 3600;
  const sections = guideSections(words, appUrl, inAnHour);
  const insert = (row: GuideRow) => {
    onInsert(row.source, !!row.block);
    onClose();
  };
  return (
    <Modal isOpen={isOpen} onClose={onClose} title={t`Formatting`} subtitle={t`Click any row to add it to your message.`} size="xl">
      <div className="format-guide">
        {sections.map((section) => (
          <section key={section.title}>
            <h3 className="format-guide__title">{section.title}</h3>
            <ul className="format-guide__rows">
              {section.rows.map((row) => (
                <li key={row.source}>
                  {/* Not a <button>: the look may hold buttons of its own (spoilers, code blocks). */}
                  <div
                    role="button"
                    tabIndex={0}
                    className="format-guide__row"
                    onClick={() => insert(row)}
                    onKeyDown={(event) => {
                      if (event.key !== 'Enter' && event.key !== ' ') return;
                      event.preventDefault();
                      insert(row);
                    }}
                  >
                    <code className="format-guide__source">{row.source}</code>
                    {/* The look only: its links and spoilers take no clicks, the row does. */}
                    <div className="format-guide__preview" data-testid="format-guide-preview" inert>
                      <MessageContent content={row.source} />
                    </div>
                  </div>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
    </Modal>
  );
}
