// The task editor's own extensions: the attachment block (shown as media or a
// link only for http(s) and relative URLs, through signed links on the
// service's file host), and block authorship (stamping changed blocks with
// the local author and marking where the author changes).
import { useEffect, useState } from 'react';
import { Extension, Node, mergeAttributes } from '@tiptap/core';
import { NodeViewWrapper, ReactNodeViewRenderer, type NodeViewProps } from '@tiptap/react';
import { Plugin, PluginKey, TextSelection, NodeSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { Node as PMNode } from '@tiptap/pm/model';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { displayUrl, isSafeAttachmentUrl } from '../../core/tasks/index.ts';
import { attachmentKind, lastPathPart, sizeText } from './blocks.ts';

const ATTRS = ['src', 'name', 'mime', 'size', 'width', 'height'] as const;

function AttachmentView({ node, selected }: NodeViewProps) {
  const { src, name, mime, size, width, height } = node.attrs as Record<string, unknown>;
  const safe = isSafeAttachmentUrl(src);
  const [shown, setShown] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    if (safe) void displayUrl(src).then((url) => current && setShown(url));
    return () => {
      current = false;
    };
  }, [safe, src]);
  const label = (typeof name === 'string' && name) || (typeof src === 'string' ? lastPathPart(src) : '') || 'file';
  const kind = attachmentKind(mime, name, src);
  let body;
  if (!safe) {
    body = <span className="dv-attachment__text">{label}</span>;
  } else if (!shown) {
    body = <span className="dv-attachment__loading">{label}</span>;
  } else if (kind === 'image') {
    body = (
      <img src={shown} alt={label} loading="lazy" width={typeof width === 'number' ? width : undefined} height={typeof height === 'number' ? height : undefined} />
    );
  } else if (kind === 'video') {
    body = <video src={shown} controls preload="metadata" />;
  } else if (kind === 'audio') {
    body = <audio src={shown} controls preload="metadata" />;
  } else {
    body = (
      <a href={shown} download={label} target="_blank" rel="noopener noreferrer" className="dv-attachment__file">
        <span className="dv-attachment__name">{label}</span>
        <span className="dv-attachment__size">{sizeText(size)}</span>
      </a>
    );
  }
  return (
    <NodeViewWrapper className={`dv-attachment${selected ? ' is-selected' : ''}`} data-attachment={kind} data-drag-handle="">
      {body}
    </NodeViewWrapper>
  );
}

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    attachment: {
      insertAttachment: (attrs: Record<string, unknown>, at?: number) => ReturnType;
    };
  }
}

const isAttachmentSelected = (state: EditorState) => state.selection instanceof NodeSelection && state.selection.node.type.name === 'attachment';

export const Attachment = Node.create({
  name: 'attachment',
  group: 'block',
  atom: true,
  draggable: true,
  selectable: true,

  addAttributes() {
    return Object.fromEntries(
      ATTRS.map((attr) => [
        attr,
        {
          default: null,
          parseHTML: (element: HTMLElement) => {
            const value = element.getAttribute(`data-${attr}`);
            if (value === null) return null;
            return attr === 'size' || attr === 'width' || attr === 'height' ? Number(value) || null : value;
          },
          renderHTML: (attributes: Record<string, unknown>) =>
            attributes[attr] === null || attributes[attr] === undefined ? {} : { [`data-${attr}`]: String(attributes[attr]) },
        },
      ]),
    );
  },

  parseHTML() {
    return [{ tag: 'div[data-attachment]' }];
  },

  renderHTML({ node, HTMLAttributes }) {
    const kind = attachmentKind(node.attrs.mime, node.attrs.name, node.attrs.src);
    return ['div', mergeAttributes(HTMLAttributes, { 'data-attachment': kind, class: 'dv-attachment' })];
  },

  addNodeView() {
    return ReactNodeViewRenderer(AttachmentView);
  },

  addCommands() {
    return {
      insertAttachment:
        (attrs, at) =>
        ({ chain }) =>
          at === undefined ? chain().insertContent({ type: this.name, attrs }).run() : chain().insertContentAt(at, { type: this.name, attrs }).run(),
    };
  },

  addKeyboardShortcuts() {
    return {
      Enter: ({ editor }) => {
        if (!isAttachmentSelected(editor.state)) return false;
        const after = editor.state.selection.to;
        return editor.chain().insertContentAt(after, { type: 'paragraph' }).setTextSelection(after + 1).run();
      },
    };
  },

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('attachmentTyping'),
        props: {
          // Typing with an attachment selected starts a new paragraph after it.
          handleTextInput: (view, _from, _to, text) => {
            if (!isAttachmentSelected(view.state)) return false;
            const { state } = view;
            const after = state.selection.to;
            const paragraph = state.schema.nodes.paragraph!.create(null, state.schema.text(text));
            const tr = state.tr.insert(after, paragraph);
            tr.setSelection(TextSelection.create(tr.doc, after + 1 + text.length));
            view.dispatch(tr);
            return true;
          },
        },
      }),
    ];
  },
});

// --- authorship -----------------------------------------------------------------------------

export const AUTHORED_TYPES = ['paragraph', 'heading', 'codeBlock'];

export interface BlockAuthorOptions {
  userId: string | null;
  /** The display name of an author id ("You" for the user), kept current by the editor's owner. */
  names: { current: (authorId: string) => string };
}

export const blockAuthorKey = new PluginKey('blockAuthor');
/** Meta that asks the author labels to be drawn again (a name arrived). */
export const REFRESH_AUTHORS = 'refreshAuthors';

/** Whether a transaction is the collaboration binding's own (a remote change or the initial sync). */
function fromBinding(tr: Transaction): boolean {
  const meta = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
  return Boolean(meta?.isChangeOrigin);
}

function authorDecorations(doc: PMNode, nameOf: (id: string) => string): DecorationSet {
  const decorations: Decoration[] = [];
  let previous: string | null = null;
  doc.descendants((node, pos, parent, index) => {
    if (!node.isTextblock) return true;
    if (!AUTHORED_TYPES.includes(node.type.name) || node.content.size === 0) return false;
    const author = typeof node.attrs.author === 'string' ? node.attrs.author : null;
    if (author && author !== previous) {
      const attrs = { class: 'has-author', 'data-author': nameOf(author) };
      const markItem = parent && index === 0 && (parent.type.name === 'listItem' || parent.type.name === 'taskItem');
      if (markItem) {
        // The item starts one position before its first child.
        decorations.push(Decoration.node(pos - 1, pos - 1 + parent.nodeSize, attrs));
      } else {
        decorations.push(Decoration.node(pos, pos + node.nodeSize, attrs));
      }
    }
    previous = author;
    return false;
  });
  return DecorationSet.create(doc, decorations);
}

export const BlockAuthor = Extension.create<BlockAuthorOptions>({
  name: 'blockAuthor',

  addOptions() {
    return { userId: null, names: { current: (id: string) => id } };
  },

  addGlobalAttributes() {
    return [
      {
        types: AUTHORED_TYPES,
        attributes: {
          author: {
            default: null,
            parseHTML: (element: HTMLElement) => element.getAttribute('data-author-id'),
            renderHTML: (attributes: Record<string, unknown>) => (attributes.author ? { 'data-author-id': String(attributes.author) } : {}),
          },
        },
      },
    ];
  },

  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin({
        key: blockAuthorKey,
        state: {
          init: (_config, state) => authorDecorations(state.doc, options.names.current),
          apply: (tr, old, _before, state) =>
            tr.docChanged || tr.getMeta(REFRESH_AUTHORS) ? authorDecorations(state.doc, options.names.current) : old.map(tr.mapping, tr.doc),
        },
        props: {
          decorations: (state) => blockAuthorKey.getState(state) as DecorationSet,
        },
        appendTransaction: (transactions, _oldState, newState) => {
          const userId = options.userId;
          if (!userId) return null;
          const local = transactions.filter((tr) => tr.docChanged && !fromBinding(tr));
          if (local.length === 0) return null;
          // The changed ranges, mapped into the new document.
          const ranges: [number, number][] = [];
          for (const tr of local) {
            tr.mapping.maps.forEach((map, i) => {
              map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
                let from = newStart;
                let to = newEnd;
                for (const later of tr.mapping.maps.slice(i + 1)) {
                  from = later.map(from, -1);
                  to = later.map(to, 1);
                }
                ranges.push([from, to]);
              });
            });
          }
          let tr: Transaction | null = null;
          const size = newState.doc.content.size;
          for (const [from, to] of ranges) {
            newState.doc.nodesBetween(Math.max(0, Math.min(from, size)), Math.max(0, Math.min(to, size)), (node, pos) => {
              if (!node.isTextblock) return true;
              if (AUTHORED_TYPES.includes(node.type.name) && node.attrs.author !== userId && node.content.size > 0) {
                tr ??= newState.tr;
                tr.setNodeMarkup(pos, undefined, { ...node.attrs, author: userId });
              }
              return false;
            });
          }
          return tr;
        },
      }),
    ];
  },
});
