// Small parser plugins of the message renderer: indented code blocks are off
// (four leading spaces stay a paragraph), quotes opening with a callout
// marker become callouts, and lines opening with "-# " become small text.
// The tree types are the few fields these steps touch.

interface TreeNode {
  type: string;
  tagName?: string;
  value?: string;
  properties?: Record<string, unknown>;
  children?: TreeNode[];
}

interface ProcessorLike {
  data(): object;
}

/** Switches the indented code construct off in the markdown tokenizer. */
export function remarkNoIndentedCode(this: ProcessorLike): void {
  const data = this.data() as { micromarkExtensions?: unknown[] };
  const extensions = data.micromarkExtensions ?? [];
  extensions.push({ disable: { null: ['codeIndented'] } });
  data.micromarkExtensions = extensions;
}

export const CALLOUT_TYPES = ['NOTE', 'TIP', 'IMPORTANT', 'WARNING', 'CAUTION'] as const;
export type CalloutType = (typeof CALLOUT_TYPES)[number];

const CALLOUT_MARKER = /^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\][ \t]*/i;
const SUBTEXT_MARKER = /^-#\s+/;

function isElement(node: TreeNode | undefined, tagName?: string): boolean {
  return node?.type === 'element' && (tagName === undefined || node.tagName === tagName);
}

/** Drops a line break (and the newline text after it) at the start of `children`. */
function dropLeadingBreak(children: TreeNode[]): void {
  while (children.length > 0 && children[0].type === 'text' && /^\s*$/.test(children[0].value ?? '')) children.shift();
  if (isElement(children[0], 'br')) {
    children.shift();
    if (children[0]?.type === 'text') {
      children[0].value = (children[0].value ?? '').replace(/^\n/, '');
      if (children[0].value === '') children.shift();
    }
  }
}

function markCallout(quote: TreeNode): void {
  const paragraph = quote.children?.find((child) => isElement(child));
  if (!paragraph || !isElement(paragraph, 'p') || !paragraph.children) return;
  const first = paragraph.children[0];
  if (first?.type !== 'text') return;
  const marker = CALLOUT_MARKER.exec(first.value ?? '');
  if (!marker) return;
  const rest = (first.value ?? '').slice(marker[0].length);
  const markerLineEmpty = rest === '' || rest.startsWith('\n');
  first.value = rest.replace(/^\n/, '');
  if (first.value === '') paragraph.children.shift();
  if (markerLineEmpty) dropLeadingBreak(paragraph.children);
  quote.properties = { ...quote.properties, dataCallout: marker[1].toUpperCase() };
}

/** Wraps each line of a paragraph that opens with "-# " in a small-text span, without the marker. */
function markSubtext(paragraph: TreeNode): void {
  const children = paragraph.children;
  if (!children || !children.some((child) => child.type === 'text' && (child.value ?? '').replace(/^\n/, '').startsWith('-#'))) return;
  const lines: TreeNode[][] = [[]];
  for (const child of children) {
    lines[lines.length - 1].push(child);
    if (isElement(child, 'br')) lines.push([]);
  }
  const next: TreeNode[] = [];
  for (const line of lines) {
    const first = line[0];
    const text = first?.type === 'text' ? (first.value ?? '') : '';
    const newline = text.startsWith('\n') ? '\n' : '';
    const marker = SUBTEXT_MARKER.exec(text.slice(newline.length));
    if (!marker) {
      next.push(...line);
      continue;
    }
    const rest = line.slice(1);
    const trailingBreak = rest.length > 0 && isElement(rest[rest.length - 1], 'br') ? rest.pop()! : null;
    const stripped = text.slice(newline.length + marker[0].length);
    if (newline) next.push({ type: 'text', value: newline });
    next.push({
      type: 'element',
      tagName: 'span',
      properties: { className: ['md-subtext'] },
      children: [...(stripped ? [{ type: 'text', value: stripped }] : []), ...rest],
    });
    if (trailingBreak) next.push(trailingBreak);
  }
  paragraph.children = next;
}

function visit(node: TreeNode): void {
  if (isElement(node, 'blockquote')) markCallout(node);
  if (isElement(node, 'p')) markSubtext(node);
  for (const child of node.children ?? []) visit(child);
}

/** The HTML-tree step: callouts and small-text lines. */
export function rehypeMessageBlocks() {
  return (tree: TreeNode) => visit(tree);
}
