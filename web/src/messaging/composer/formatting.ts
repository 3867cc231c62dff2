// Markdown formatting of the selected text in the message box: markers that
// toggle on and off, quotes over whole lines, and links. Each answer is one
// replacement of a range, so the box can apply it through the browser's
// editing command and keep undo working.

export type MarkerKind = 'bold' | 'italic' | 'underline' | 'strike' | 'spoiler' | 'code';
export type FormatKind = MarkerKind | 'quote' | 'link';

export const MARKERS: Record<Exclude<MarkerKind, 'code'>, string> = {
  bold: '**',
  italic: '*',
  underline: '__',
  strike: '~~',
  spoiler: '||',
};

/** Replace `from`..`to` with `insert`, then select `selectStart`..`selectEnd` of the new value. */
export interface FormatEdit {
  from: number;
  to: number;
  insert: string;
  selectStart: number;
  selectEnd: number;
}

function markersOf(kind: MarkerKind, selected: string): [open: string, close: string] {
  if (kind === 'code') return selected.includes('\n') ? ['```\n', '\n```'] : ['`', '`'];
  return [MARKERS[kind], MARKERS[kind]];
}

export function toggleMarker(value: string, start: number, end: number, kind: MarkerKind): FormatEdit {
  const selected = value.slice(start, end);
  const [open, close] = markersOf(kind, selected);

  // The selection carries the markers itself.
  if (selected.length >= open.length + close.length && selected.startsWith(open) && selected.endsWith(close)) {
    const inner = selected.slice(open.length, selected.length - close.length);
    if (!(kind === 'italic' && inner.startsWith('*') && inner.endsWith('*'))) {
      return { from: start, to: end, insert: inner, selectStart: start, selectEnd: start + inner.length };
    }
  }

  // The markers sit right outside the selection.
  const before = value.slice(Math.max(0, start - open.length), start);
  const after = value.slice(end, end + close.length);
  if (before === open && after === close) {
    const partOfBold = kind === 'italic' && (value[start - open.length - 1] === '*' || value[end + close.length] === '*');
    if (!partOfBold) {
      const from = start - open.length;
      return { from, to: end + close.length, insert: selected, selectStart: from, selectEnd: from + selected.length };
    }
  }

  // Wrap, keeping trailing whitespace outside the markers.
  const trailing = /\s*$/.exec(selected)?.[0] ?? '';
  const body = selected.slice(0, selected.length - trailing.length);
  const insert = `${open}${body}${close}${trailing}`;
  return { from: start, to: end, insert, selectStart: start + open.length, selectEnd: start + open.length + body.length };
}

export function toggleQuote(value: string, start: number, end: number): FormatEdit {
  const from = value.lastIndexOf('\n', Math.max(0, start - 1)) + 1;
  // A selection that ends right after a line break leaves the next line alone.
  const last = end > start && value[end - 1] === '\n' ? end - 1 : end;
  const lineEnd = value.indexOf('\n', last);
  const to = lineEnd < 0 ? value.length : lineEnd;
  const lines = value.slice(from, to).split('\n');
  const quoted = lines.every((line) => line.startsWith('> ') || line === '>');
  const insert = (quoted ? lines.map((line) => (line === '>' ? '' : line.slice(2))) : lines.map((line) => `> ${line}`)).join('\n');
  return { from, to, insert, selectStart: from, selectEnd: from + insert.length };
}

const WEB_ADDRESS = /^https?:\/\/\S+$/i;

/** `linkWord` is the catalog's word for the text of a link made from a bare address. */
export function makeLink(value: string, start: number, end: number, linkWord: string): FormatEdit {
  const selected = value.slice(start, end);
  if (WEB_ADDRESS.test(selected.trim())) {
    const insert = `[${linkWord}](${selected.trim()})`;
    return { from: start, to: end, insert, selectStart: start + 1, selectEnd: start + 1 + linkWord.length };
  }
  const target = 'https://';
  const insert = `[${selected}](${target})`;
  const targetAt = start + selected.length + 3;
  return { from: start, to: end, insert, selectStart: targetAt, selectEnd: targetAt + target.length };
}

/** Applies an edit to a text (where the browser's editing command is not available). */
export function applyEdit(value: string, edit: FormatEdit): string {
  return value.slice(0, edit.from) + edit.insert + value.slice(edit.to);
}
