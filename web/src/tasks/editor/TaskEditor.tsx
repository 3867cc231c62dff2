// The task page's rich-text editor: the shared document through the
// collaboration binding (the document carries the history, so the starter
// kit's own is off), attachments, task lists, a placeholder, block authors,
// the slash menu and file drops and pastes.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { EditorContent, useEditor, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import Collaboration from '@tiptap/extension-collaboration';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import { Placeholder } from '@tiptap/extensions';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import type * as Y from 'yjs';
import { Attachment, BlockAuthor, REFRESH_AUTHORS } from './extensions.tsx';
import { slashEntries, slashQueryAt, type SlashAction, type SlashEntry } from './blocks.ts';

export interface TaskEditorProps {
  ydoc: Y.Doc;
  editable: boolean;
  userId: string | null;
  nameOf: (authorId: string) => string;
  /** Bumped when author names arrive, so the labels are drawn again. */
  namesVersion?: number;
  onChange: (json: unknown) => void;
  /** Uploads one file and answers the attachment's attributes (null when it failed); absent: no uploads. */
  upload?: (file: File) => Promise<Record<string, unknown> | null>;
}

interface SlashState {
  query: string;
  from: number;
  to: number;
  left: number;
  top: number;
}

function slashStateOf(editor: Editor): SlashState | null {
  const { state, view } = editor;
  const { selection } = state;
  if (!selection.empty) return null;
  const $from = selection.$from;
  if (!$from.parent.isTextblock) return null;
  const before = $from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
  const found = slashQueryAt(before);
  if (!found) return null;
  const from = $from.start() + found.offset;
  try {
    const coords = view.coordsAtPos(from);
    const box = view.dom.getBoundingClientRect();
    return { query: found.query, from, to: selection.from, left: coords.left - box.left, top: coords.bottom - box.top + 6 };
  } catch {
    return null;
  }
}

function runSlash(editor: Editor, action: SlashAction, range: { from: number; to: number }, pickFile: () => void): void {
  const chain = editor.chain().focus().deleteRange(range);
  switch (action) {
    case 'paragraph':
      chain.setParagraph().run();
      break;
    case 'heading1':
      chain.setHeading({ level: 1 }).run();
      break;
    case 'heading2':
      chain.setHeading({ level: 2 }).run();
      break;
    case 'heading3':
      chain.setHeading({ level: 3 }).run();
      break;
    case 'bulletList':
      chain.toggleBulletList().run();
      break;
    case 'orderedList':
      chain.toggleOrderedList().run();
      break;
    case 'taskList':
      chain.toggleTaskList().run();
      break;
    case 'blockquote':
      chain.toggleBlockquote().run();
      break;
    case 'codeBlock':
      chain.toggleCodeBlock().run();
      break;
    case 'divider':
      chain.setHorizontalRule().run();
      break;
    case 'upload':
      chain.run();
      pickFile();
      break;
  }
}

export function TaskEditor({ ydoc, editable, userId, nameOf, namesVersion = 0, onChange, upload }: TaskEditorProps) {
  const [slash, setSlash] = useState<SlashState | null>(null);
  const [active, setActive] = useState(0);
  const [uploading, setUploading] = useState(0);
  const fileInput = useRef<HTMLInputElement>(null);
  const onChangeRef = useRef(onChange);
  const nameOfRef = useRef(nameOf);
  const uploadRef = useRef(upload);
  const entries = useMemo(() => (slash ? slashEntries(slash.query, Boolean(upload)) : []), [slash, upload]);
  const editorRef = useRef<Editor | null>(null);
  const pickRef = useRef<(entry: SlashEntry) => void>(() => {});
  const slashRef = useRef({ slash, entries, active });

  /** Uploads files and inserts each as an attachment: the first at `at`, later ones at the cursor. */
  const insertFiles = async (editorInstance: Editor, files: File[], at?: number) => {
    const send = uploadRef.current;
    if (!send) return;
    let position = at;
    for (const file of files) {
      setUploading((n) => n + 1);
      try {
        const attrs = await send(file);
        if (attrs) editorInstance.chain().focus().insertAttachment(attrs, position).run();
      } finally {
        setUploading((n) => n - 1);
      }
      position = undefined;
    }
  };

  const editor = useEditor(
    {
      editable,
      extensions: [
        StarterKit.configure({ undoRedo: false }),
        Attachment,
        TaskList,
        TaskItem.configure({ nested: true }),
        Placeholder.configure({
          placeholder: () => (editable ? t`Write something, or press / for blocks` : t`Nothing written here yet`),
          showOnlyCurrent: true,
        }),
        Collaboration.configure({ document: ydoc }),
        // The plugin reads the ref when it draws, never during this render.
        // eslint-disable-next-line react-hooks/refs
        BlockAuthor.configure({ userId, names: nameOfRef }),
      ],
      editorProps: {
        attributes: { class: 'tk-editor__content', 'aria-label': t`Task page` },
        handleKeyDown: (_view, event) => {
          const { slash: open, entries: list, active: index } = slashRef.current;
          if (!open || list.length === 0) return false;
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            const step = event.key === 'ArrowDown' ? 1 : -1;
            setActive((index + step + list.length) % list.length);
            return true;
          }
          if (event.key === 'Enter' || event.key === 'Tab') {
            pickRef.current(list[index]!);
            return true;
          }
          if (event.key === 'Escape') {
            setSlash(null);
            return true;
          }
          return false;
        },
        handleDrop: (view, event, _slice, moved) => {
          const files = [...(event.dataTransfer?.files ?? [])];
          if (moved || files.length === 0 || !uploadRef.current || !editorRef.current) return false;
          event.preventDefault();
          const at = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos;
          void insertFiles(editorRef.current, files, at);
          return true;
        },
        handlePaste: (_view, event) => {
          const files = [...(event.clipboardData?.files ?? [])];
          if (files.length === 0 || !uploadRef.current || !editorRef.current) return false;
          event.preventDefault();
          void insertFiles(editorRef.current, files);
          return true;
        },
      },
      onUpdate: ({ editor: instance, transaction }) => {
        const meta = transaction.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
        if (meta?.isChangeOrigin) return;
        onChangeRef.current(instance.getJSON());
      },
      onTransaction: ({ editor: instance }) => {
        const next = instance.isEditable ? slashStateOf(instance) : null;
        setSlash((current) => {
          if (!next) return null;
          if (current && current.from === next.from && current.query === next.query) return current;
          setActive(0);
          return next;
        });
      },
    },
    [ydoc, userId],
  );
  useEffect(() => {
    editor?.setEditable(editable);
  }, [editor, editable]);

  useEffect(() => {
    if (editor && namesVersion > 0) editor.view.dispatch(editor.state.tr.setMeta(REFRESH_AUTHORS, true));
  }, [editor, namesVersion]);

  const pick = (entry: SlashEntry) => {
    const current = slashRef.current.slash;
    const instance = editorRef.current;
    if (!instance || !current) return;
    setSlash(null);
    runSlash(instance, entry.action, { from: current.from, to: current.to }, () => fileInput.current?.click());
  };

  // Handlers created once with the editor read the latest values from here.
  useLayoutEffect(() => {
    onChangeRef.current = onChange;
    nameOfRef.current = nameOf;
    uploadRef.current = upload;
    slashRef.current = { slash, entries, active };
    editorRef.current = editor;
    pickRef.current = pick;
  });

  return (
    <div className="tk-editor" data-testid="task-editor">
      <EditorContent editor={editor} />
      {slash && entries.length > 0 && (
        <div className="tk-slash" role="listbox" aria-label={t`Insert block`} style={{ left: slash.left, top: slash.top }}>
          <div className="tk-slash__title">
            <Trans>Insert block</Trans>
          </div>
          {entries.map((entry, index) => (
            <button
              key={entry.action}
              type="button"
              role="option"
              aria-selected={index === active}
              className={`tk-slash__item${index === active ? ' is-active' : ''}`}
              onMouseDown={(event) => {
                event.preventDefault();
                pick(entry);
              }}
            >
              {entry.label()}
            </button>
          ))}
        </div>
      )}
      {uploading > 0 && (
        <div className="tk-editor__uploading" role="status">
          <Trans>Uploading {uploading}…</Trans>
        </div>
      )}
      {upload && (
        <input
          ref={fileInput}
          type="file"
          hidden
          onChange={(event) => {
            const files = [...(event.target.files ?? [])];
            event.target.value = '';
            if (editor && files.length > 0) void insertFiles(editor, files);
          }}
        />
      )}
    </div>
  );
}
