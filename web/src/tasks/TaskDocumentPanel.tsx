// A task opened as a page: the top bar with "Back", the channel and the save
// state; the editable title; the shared document; and the properties panel.
import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { useTaskDoc, type TaskPropertyDef, type TaskPropertyType, type TaskRow } from '../core/tasks/index.ts';
import { PropertiesPanel } from './PropertiesPanel.tsx';

// The rich-text editor and its document model are the biggest part of a task
// page, and no other channel needs them: they load with the first page opened.
const TaskEditor = lazy(() => import('./editor/TaskEditor.tsx').then((module) => ({ default: module.TaskEditor })));

function PageSkeleton() {
  return (
    <div className="tk-skeleton" aria-busy="true">
      <div />
      <div />
      <div />
    </div>
  );
}

const TITLE_MAX = 200;

export interface TaskDocumentPanelProps {
  task: TaskRow;
  serverId: string;
  channelId: string;
  channelName: string;
  canEdit: boolean;
  properties: readonly TaskPropertyDef[];
  userId: string | null;
  labelOf: (id: string) => string | undefined;
  nameOf: (authorId: string) => string;
  namesVersion: number;
  settled: boolean;
  onBack: () => void;
  onTitle: (title: string) => void;
  onSaveBuiltin: (key: string, value: unknown, label?: string) => void;
  onSaveCustom: (propertyId: string, value: unknown, label?: string) => void;
  onAddProperty: (type: TaskPropertyType, name: string) => void;
  upload?: (file: File) => Promise<Record<string, unknown> | null>;
}

function TitleField({ title, editable, onCommit }: { title: string; editable: boolean; onCommit: (title: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const committed = useRef(title);
  const field = useRef<HTMLTextAreaElement>(null);
  // While the field is not being edited it shows the task's title.
  const text = draft ?? title;
  const setText = (next: string) => setDraft(next);
  useEffect(() => {
    const element = field.current;
    if (!element) return;
    element.style.height = 'auto';
    element.style.height = `${element.scrollHeight}px`;
  }, [text]);
  const commit = () => {
    const next = text.trim();
    if (!next) return;
    if (next !== committed.current) {
      committed.current = next;
      onCommit(next);
    }
  };
  return (
    <textarea
      ref={field}
      className="tk-page__title"
      aria-label={t`Task title`}
      placeholder={t`Untitled`}
      rows={1}
      maxLength={TITLE_MAX}
      readOnly={!editable}
      value={text}
      onFocus={() => {
        committed.current = title;
        setDraft(title);
      }}
      onBlur={() => {
        if (editable) commit();
        setDraft(null);
      }}
      onChange={(event) => setText(event.target.value.replace(/\n/g, ''))}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          setText(committed.current);
          const element = event.currentTarget;
          requestAnimationFrame(() => element.blur());
        }
      }}
    />
  );
}

export function TaskDocumentPanel(props: TaskDocumentPanelProps) {
  const { task, serverId, channelId, channelName, canEdit, onBack } = props;
  const doc = useTaskDoc(task.id, canEdit, serverId, channelId);

  return (
    <div className="tk-page" data-testid="task-page" data-task-id={task.id} data-doc-status={doc.status} data-doc-version={doc.version}>
      <div className="tk-page__bar">
        <button
          type="button"
          className="k-btn k-btn-ghost"
          onClick={() => {
            doc.flush();
            onBack();
          }}
        >
          ← <Trans>Back</Trans>
        </button>
        <span className="tk-page__crumb">#{channelName}</span>
        <span className="tk-page__save">
          {doc.saveFailed ? (
            <button type="button" className="k-btn k-btn-danger" onClick={doc.flush}>
              <Trans>Not saved — retry</Trans>
            </button>
          ) : doc.saving ? (
            <Trans>Saving</Trans>
          ) : null}
        </span>
      </div>
      <div className="tk-page__body">
        <div className="tk-page__main">
          <TitleField title={task.title} editable={canEdit} onCommit={props.onTitle} />
          {doc.status === 'loading' && <PageSkeleton />}
          {doc.status === 'error' && (
            <div className="tk-page__error" role="alert">
              <strong>
                <Trans>Couldn't load this page</Trans>
              </strong>
              <p>
                <Trans>Nothing has been lost — the page just isn't editable until it loads. Reload to try again.</Trans>
              </p>
            </div>
          )}
          {doc.status === 'ready' && doc.ydoc && (
            <Suspense fallback={<PageSkeleton />}>
              <TaskEditor
                ydoc={doc.ydoc}
                editable={canEdit}
                userId={props.userId}
                nameOf={props.nameOf}
                namesVersion={props.namesVersion}
                onChange={doc.scheduleSave}
                upload={canEdit ? props.upload : undefined}
              />
            </Suspense>
          )}
        </div>
        <PropertiesPanel
          task={task}
          properties={props.properties}
          canEdit={canEdit}
          serverId={serverId}
          labelOf={props.labelOf}
          settled={props.settled}
          onSaveBuiltin={props.onSaveBuiltin}
          onSaveCustom={props.onSaveCustom}
          onAddProperty={props.onAddProperty}
        />
      </div>
    </div>
  );
}
