// A task channel: its tasks as a table (the default), a board of status
// columns or a list by due date, filtered by assignee and priority; creating,
// reordering, moving and deleting tasks; and a task opened as a page.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { plural, t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { getJWT } from '../core/auth/index.ts';
import { logger } from '../core/logger.ts';
import { PERMISSIONS, useHasPermission } from '../core/permissions/index.ts';
import { fetchUserProfile, getCachedProfile } from '../core/profiles/index.ts';
import {
  addTaskProperty,
  createTask,
  deleteTask,
  fetchTaskSchema,
  fetchTasks,
  fetchTaskValues,
  isSettled,
  localDayOf,
  moveTask,
  setTaskValue,
  taskUploadEndpoint,
  updateTask,
  updateTaskStatus,
  useLoadedMembers,
  useMyUserId,
  useTaskState,
  type FieldRef,
  type TaskPropertyDef,
  type TaskRow,
  type TaskViewConfig,
} from '../core/tasks/index.ts';
import { isUploadAborted, uploadFile } from '../messaging/upload/index.ts';
import { buttonDanger, buttonGhost, buttonPrimary, Modal, nameHue, showErrorToast } from '../shell/ui/index.ts';
import { uploadRefusal } from './editor/blocks.ts';
import { DuePill, PriorityPill, StatusPill } from './pills.tsx';
import { PropertyValue } from './PropertiesPanel.tsx';
import { TaskBoard } from './TaskBoard.tsx';
import { TaskDocumentPanel } from './TaskDocumentPanel.tsx';
import { TaskTable, type TaskColumn } from './TaskTable.tsx';
import './tasks.css';

const log = logger('TaskChannel');

type View = 'board' | 'table' | 'list';

const f = (key: string): FieldRef => ({ source: 'field', key });
const STATUS_ORDER = ['backlog', 'todo', 'in_progress', 'review', 'done'];
const PINNED = ['todo', 'in_progress', 'review', 'done'];
const BOARD: TaskViewConfig = { groupBy: f('status') };
const LIST: TaskViewConfig = { sort: [{ field: f('dueDate'), direction: 'asc' }] };
const EMPTY_VALUES: Record<string, Record<string, unknown>> = {};
const TABLE: TaskViewConfig = { sort: [{ field: f('position'), direction: 'asc' }] };

export interface TaskChannelProps {
  serverId: string;
  channelId: string;
  channelName: string;
}

function initials(label: string): string {
  const words = label.trim().split(/\s+/).filter(Boolean);
  return ((words[0]?.[0] ?? '?') + (words[1]?.[0] ?? '')).toUpperCase();
}

function Assignee({ label, avatarUrl }: { label: string; avatarUrl?: string }) {
  return (
    <span className="tk-assignee">
      {avatarUrl ? (
        <img className="tk-avatar" src={avatarUrl} alt="" />
      ) : (
        <span className="tk-avatar" style={{ background: `hsl(${nameHue(label)} 45% 45%)` }} aria-hidden="true">
          {initials(label)}
        </span>
      )}
      <span className="tk-sr">{t`Assigned to ${label}`}</span>
    </span>
  );
}

export function TaskChannel(props: TaskChannelProps) {
  // Filters, the open page and the loaded values start afresh in another channel.
  return <TaskChannelBody key={`${props.serverId}:${props.channelId}`} {...props} />;
}

function TaskChannelBody({ serverId, channelId, channelName }: TaskChannelProps) {
  const store = useTaskState();
  const me = useMyUserId();
  const members = useLoadedMembers();
  const canEdit = useHasPermission(serverId, PERMISSIONS.MANAGE_TASKS, channelId).can;
  const canCreate = useHasPermission(serverId, PERMISSIONS.CREATE_TASKS, channelId).can;
  const [view, setView] = useState<View>('table');
  const [assignee, setAssignee] = useState('');
  const [priority, setPriority] = useState('');
  const [openId, setOpenId] = useState<string | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [properties, setProperties] = useState<TaskPropertyDef[]>([]);
  const [loadedValues, setValues] = useState<Record<string, Record<string, unknown>>>({});
  const [learned, setLearned] = useState<Record<string, string>>({});
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState<TaskRow | null>(null);
  const [namesVersion, setNamesVersion] = useState(0);

  const loadAll = useCallback(async () => {
    let answer = await fetchTasks(serverId, channelId, 1, true);
    if (!answer.success) {
      if (answer.error !== 'Request aborted') setLoadFailed(true);
      return;
    }
    setLoadFailed(false);
    // The channel's views show every task: later pages follow the first.
    for (let page = 2; answer.success && answer.hasMore; page++) answer = await fetchTasks(serverId, channelId, page, false);
  }, [serverId, channelId]);

  useEffect(() => {
    // loadAll sets state only once the back end answered.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void loadAll();
    let current = true;
    fetchTaskSchema(channelId).then(
      (found) => current && setProperties(found),
      () => {
        log.warn('Task schema unavailable; built-ins only');
        if (current) setProperties([]);
      },
    );
    return () => {
      current = false;
    };
  }, [serverId, channelId, loadAll]);

  const channelTasks = useMemo(() => store.tasks.filter((task) => task.channelId === channelId) as TaskRow[], [store.tasks, channelId]);
  const idsKey = useMemo(() => channelTasks.map((task) => task.id).sort().join(','), [channelTasks]);

  useEffect(() => {
    if (!idsKey || properties.length === 0) return;
    let current = true;
    fetchTaskValues(channelId, idsKey.split(',')).then(
      (found) => current && setValues(found),
      (error: unknown) => log.warn('Task values unavailable', error),
    );
    return () => {
      current = false;
    };
  }, [channelId, idsKey, properties.length]);

  // With no tasks or no custom properties there are no values to show.
  const values = idsKey && properties.length > 0 ? loadedValues : EMPTY_VALUES;

  const people = useMemo(() => {
    const map = new Map<string, { label: string; avatarUrl?: string }>();
    for (const task of channelTasks) {
      const record = task.assignee as { id?: string; name?: string; username?: string; avatarUrl?: string } | null | undefined;
      if (record?.id) map.set(record.id, { label: record.name || record.username || record.id, avatarUrl: record.avatarUrl || undefined });
    }
    for (const [id, label] of Object.entries(learned)) map.set(id, { ...map.get(id), label });
    for (const member of members) {
      const id = member.userId || member.id;
      const label = member.nickname || member.name || member.username;
      if (id && label) map.set(id, { label, avatarUrl: member.serverAvatar || member.avatarUrl || map.get(id)?.avatarUrl });
    }
    return map;
  }, [channelTasks, learned, members]);
  const labelOf = useCallback((id: string) => people.get(id)?.label, [people]);

  const rows = useMemo(
    () =>
      channelTasks
        .map((task) => ({ ...task, properties: values[task.id] ?? {} }))
        .filter((task) => {
          if (assignee === 'me' && task.assigneeId !== me) return false;
          if (assignee === 'unassigned' && task.assigneeId) return false;
          if (assignee && assignee !== 'me' && assignee !== 'unassigned' && task.assigneeId !== assignee) return false;
          return !priority || task.priority === priority;
        }),
    [channelTasks, values, assignee, priority, me],
  );

  const today = new Date();
  const todayDay = new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
  const weekEnd = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 6).getTime();
  const total = rows.length;
  const dueThisWeek = rows.filter((row) => {
    if (isSettled(row.status)) return false;
    const day = localDayOf(row.dueDate);
    return day !== null && day >= todayDay && day <= weekEnd;
  }).length;

  // Author names for the document: "You", the member list, the profile cache, else fetched once.
  const [asked] = useState(() => new Set<string>());
  const nameOf = useCallback(
    (id: string): string => {
      if (id === me) return t`You`;
      const member = members.find((m) => (m.userId || m.id) === id);
      if (member?.nickname || member?.name) return (member.nickname || member.name)!;
      const profile = getCachedProfile(id, serverId);
      if (profile?.name || profile?.username) return (profile.name || profile.username)!;
      if (!asked.has(id)) {
        asked.add(id);
        fetchUserProfile(id, serverId).then(
          () => setNamesVersion((n) => n + 1),
          () => {},
        );
      }
      return people.get(id)?.label ?? id;
    },
    [me, members, serverId, people, asked],
  );

  const newTask = async (status?: unknown) => {
    if (creating) return;
    setCreating(true);
    try {
      const result = await createTask({ title: 'Untitled', serverId, channelId, ...(typeof status === 'string' && status ? { status } : {}) });
      if (result.success) setOpenId(result.task.id);
    } finally {
      setCreating(false);
    }
  };

  const reorder = async (taskId: string, afterId?: string, beforeId?: string) => {
    try {
      await moveTask(taskId, afterId ?? null, beforeId ?? null);
      await loadAll();
    } catch (error) {
      log.error('Failed to move task', error);
    }
  };

  const upload = async (file: File): Promise<Record<string, unknown> | null> => {
    const refusal = uploadRefusal(file);
    if (refusal) {
      showErrorToast(refusal);
      return null;
    }
    try {
      const token = await getJWT().catch(() => null);
      const answer = await uploadFile(taskUploadEndpoint(serverId, channelId), file, token);
      return {
        src: answer.url,
        name: answer.filename || file.name,
        mime: answer.contentType || file.type || null,
        size: answer.size ?? file.size,
        width: answer.width ?? null,
        height: answer.height ?? null,
      };
    } catch (error) {
      if (!isUploadAborted(error)) {
        log.error('Body file upload failed', error);
        const name = file.name;
        showErrorToast(t`Couldn't upload ${name}`);
      }
      return null;
    }
  };

  const open = openId ? (rows.find((row) => row.id === openId) ?? channelTasks.find((task) => task.id === openId)) : undefined;
  if (open) {
    const task = { ...open, properties: values[open.id] ?? {} };
    return (
      <TaskDocumentPanel
        key={task.id}
        task={task}
        serverId={serverId}
        channelId={channelId}
        channelName={channelName}
        canEdit={canEdit}
        properties={properties}
        userId={me}
        labelOf={labelOf}
        nameOf={nameOf}
        namesVersion={namesVersion}
        settled={isSettled(task.status)}
        onBack={() => setOpenId(null)}
        onTitle={(title) => void updateTask(task.id, { title })}
        onSaveBuiltin={(key, value, label) => {
          if (key === 'assigneeId' && typeof value === 'string' && label) setLearned((known) => ({ ...known, [value]: label }));
          void updateTask(task.id, { [key]: value });
        }}
        onSaveCustom={(propertyId, value, label) => {
          if (typeof value === 'string' && label) setLearned((known) => ({ ...known, [value]: label }));
          setValues((known) => ({ ...known, [task.id]: { ...known[task.id], [propertyId]: value } }));
          setTaskValue(task.id, propertyId, value).catch((error: unknown) => log.error('Failed to save property', error));
        }}
        onAddProperty={(type, name) => {
          addTaskProperty(channelId, type, name).then(
            (property) => setProperties((known) => [...known, property]),
            (error: unknown) => log.error('Failed to add property', error),
          );
        }}
        upload={upload}
      />
    );
  }

  const filtersActive = Boolean(assignee || priority);
  const emptyLabel =
    filtersActive && channelTasks.length > 0 ? (
      <Trans>No tasks match these filters.</Trans>
    ) : canCreate ? (
      <Trans>No tasks yet — press New task to write the first one.</Trans>
    ) : (
      <Trans>No tasks here yet.</Trans>
    );

  const assigneeCell = (row: TaskRow) => {
    const id = row.assigneeId;
    if (!id) return <span className="tk-muted">—</span>;
    const person = people.get(id);
    const label = person?.label ?? t`Unknown member`;
    return (
      <span className="tk-assignee-cell">
        <Assignee label={label} avatarUrl={person?.avatarUrl} />
        <span aria-hidden="true">{label}</span>
      </span>
    );
  };
  const settled = (row: TaskRow) => isSettled(row.status);
  const columns: TaskColumn[] = [
    { ref: f('title'), label: t`Name` },
    { ref: f('status'), label: t`Status`, render: (row) => <StatusPill value={row.status} /> },
    ...(view === 'table'
      ? [
          { ref: f('priority'), label: t`Priority`, render: (row: TaskRow) => <PriorityPill value={row.priority} settled={settled(row)} /> },
          { ref: f('assigneeId'), label: t`Assignee`, render: assigneeCell },
        ]
      : []),
    { ref: f('dueDate'), label: t`Due`, render: (row) => <DuePill value={row.dueDate} settled={settled(row)} /> },
    ...(view === 'table'
      ? properties.map(
          (def): TaskColumn => ({
            ref: { source: 'property', id: def.id },
            label: def.name,
            width: 140,
            render: (row) => <PropertyValue def={def} value={row.properties?.[def.id]} labelOf={labelOf} settled={settled(row)} />,
          }),
        )
      : []),
  ];

  const otherAssignees = [...new Set(channelTasks.map((task) => task.assigneeId).filter((id): id is string => Boolean(id) && id !== me))]
    .map((id) => ({ id, label: people.get(id)?.label ?? t`Unknown member` }))
    .sort((a, b) => a.label.localeCompare(b.label));
  if (assignee && assignee !== 'me' && assignee !== 'unassigned' && !otherAssignees.some((a) => a.id === assignee)) {
    otherAssignees.push({ id: assignee, label: people.get(assignee)?.label ?? t`Unknown member` });
  }

  return (
    <div className="tk-channel" data-testid="task-channel" data-can-edit={canEdit}>
      <div className="tk-toolbar" role="toolbar">
        <div className="tk-switch" role="group" aria-label={t`View`}>
          {(
            [
              ['board', t`Board`],
              ['table', t`Table`],
              ['list', t`List`],
            ] as const
          ).map(([value, label]) => (
            <button key={value} type="button" aria-pressed={view === value} className={`tk-switch__btn${view === value ? ' is-on' : ''}`} onClick={() => setView(value)}>
              {label}
            </button>
          ))}
        </div>
        <select className="k-field tk-filter" aria-label={t`Filter by assignee`} value={assignee} onChange={(event) => setAssignee(event.target.value)}>
          <option value="">{t`Anyone`}</option>
          <option value="me">{t`Me`}</option>
          <option value="unassigned">{t`Unassigned`}</option>
          {otherAssignees.map((person) => (
            <option key={person.id} value={person.id}>
              {person.label}
            </option>
          ))}
        </select>
        <select className="k-field tk-filter" aria-label={t`Filter by priority`} value={priority} onChange={(event) => setPriority(event.target.value)}>
          <option value="">{t`Any priority`}</option>
          <option value="urgent">{t`Urgent`}</option>
          <option value="high">{t`High`}</option>
          <option value="medium">{t`Medium`}</option>
          <option value="low">{t`Low`}</option>
        </select>
        <span className="tk-toolbar__count">{plural(total, { one: '# task', other: '# tasks' })}</span>
        <span className="tk-toolbar__count">{plural(dueThisWeek, { one: '# due this week', other: '# due this week' })}</span>
        <span className="tk-toolbar__spacer" />
        {canCreate && (
          <button type="button" className={buttonPrimary} disabled={creating} onClick={() => void newTask()}>
            <Trans>New task</Trans>
          </button>
        )}
      </div>
      <div className="tk-view">
        {loadFailed ? (
          <div className="tk-empty" role="alert">
            <strong>
              <Trans>Couldn't load these tasks</Trans>
            </strong>
            <p>
              <Trans>Nothing has been lost. Reload to try again.</Trans>
            </p>
          </div>
        ) : view === 'board' ? (
          <TaskBoard
            rows={rows}
            config={BOARD}
            groupOrder={STATUS_ORDER}
            pinned={PINNED}
            groupLabel={(key) => <StatusPill value={key} />}
            onOpenTask={setOpenId}
            onMoveTask={canEdit ? (taskId, value) => void updateTaskStatus(taskId, String(value)) : undefined}
            onCreateTask={canCreate ? (value) => void newTask(value) : undefined}
            canEdit={canEdit}
            card={{
              done: (row) => row.status === 'done' || row.status === 'completed',
              meta: (row) =>
                row.priority || row.dueDate || row.assigneeId ? (
                  <>
                    {row.priority && <PriorityPill value={row.priority} settled={settled(row)} />}
                    {row.dueDate && <DuePill value={row.dueDate} icon settled={settled(row)} />}
                    {row.assigneeId && <Assignee label={people.get(row.assigneeId)?.label ?? t`Unknown member`} avatarUrl={people.get(row.assigneeId)?.avatarUrl} />}
                  </>
                ) : null,
            }}
          />
        ) : rows.length === 0 ? (
          <div className="tk-empty">{emptyLabel}</div>
        ) : (
          <TaskTable
            rows={rows}
            columns={columns}
            config={view === 'list' ? LIST : TABLE}
            onOpenTask={setOpenId}
            emptyLabel={emptyLabel}
            onReorder={view === 'table' && canEdit ? (taskId, afterId, beforeId) => void reorder(taskId, afterId, beforeId) : undefined}
            onDeleteTask={view === 'table' && canEdit ? (taskId) => setDeleting(rows.find((row) => row.id === taskId) ?? null) : undefined}
          />
        )}
      </div>
      <Modal
        isOpen={deleting !== null}
        onClose={() => setDeleting(null)}
        size="sm"
        title={<Trans>Delete task</Trans>}
        footer={
          <>
            <button type="button" className={buttonGhost} onClick={() => setDeleting(null)}>
              <Trans>Cancel</Trans>
            </button>
            <button
              type="button"
              className={buttonDanger}
              onClick={() => {
                const target = deleting;
                setDeleting(null);
                if (target) void deleteTask(target.id);
              }}
            >
              <Trans>Delete task</Trans>
            </button>
          </>
        }
      >
        <p>
          <Trans>
            This deletes <strong>{deleting?.title || t`this task`}</strong> and everything written on its page. Sub-tasks are kept and moved up a level.
          </Trans>
        </p>
      </Modal>
    </div>
  );
}
