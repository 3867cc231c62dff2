// The task page's properties: one row per built-in and custom property with
// its value, an editor per type for those who may edit, and a small form to
// add a property to the channel.
import { useState, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { localDayOf, TASK_BUILTIN_PROPERTIES, isSafeAttachmentUrl, type TaskPropertyDef, type TaskPropertyType, type TaskRow } from '../core/tasks/index.ts';
import { DuePill, PriorityPill, StatusPill } from './pills.tsx';
import { PersonPicker } from './PersonPicker.tsx';

export const PROPERTY_TYPES: readonly [TaskPropertyType, () => string][] = [
  ['text', () => t`Text`],
  ['number', () => t`Number`],
  ['select', () => t`Select`],
  ['multi_select', () => t`Multi-select`],
  ['date', () => t`Date`],
  ['person', () => t`Person`],
  ['checkbox', () => t`Checkbox`],
  ['url', () => t`Link`],
  ['relation', () => t`Relation`],
];

/** What choosing `value` in a select means: null for "do nothing" (empty on a required property). */
export function selectChoice(def: Pick<TaskPropertyDef, 'required'>, value: string): { value: string | null } | null {
  if (value === '') return def.required ? null : { value: null };
  return { value };
}

/** A number field's text: null for empty, the old value when it does not parse. */
export function numberChoice(text: string, previous: unknown): unknown {
  if (text.trim() === '') return null;
  const parsed = Number(text);
  return Number.isFinite(parsed) ? parsed : previous;
}

function dayText(value: unknown): string {
  const day = localDayOf(value);
  if (day === null) return '';
  const date = new Date(day);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
}

const isEmpty = (value: unknown) => value === null || value === undefined || value === '' || (Array.isArray(value) && value.length === 0);

function OptionChip({ def, value }: { def: TaskPropertyDef; value: string }) {
  const option = def.config.options?.find((o) => o.value === value);
  const color = option?.color;
  return <span className={`tk-chip${color !== undefined ? ` tk-chip--c${color % 7}` : ''}`}>{option?.label ?? value}</span>;
}

export function PropertyValue({ def, value, labelOf, settled }: { def: TaskPropertyDef; value: unknown; labelOf: (id: string) => string | undefined; settled: boolean }) {
  if (def.id === '__status') return <StatusPill value={value} />;
  if (def.id === '__priority') return <PriorityPill value={value} settled={settled} />;
  if (def.id === '__due') return <DuePill value={value} icon settled={settled} />;
  if (isEmpty(value)) return <span className="tk-muted">—</span>;
  switch (def.type) {
    case 'number': {
      const n = typeof value === 'number' ? value : Number(value);
      return <>{Number.isFinite(n) && def.config.precision !== undefined ? n.toFixed(def.config.precision) : String(value)}</>;
    }
    case 'select':
      return <OptionChip def={def} value={String(value)} />;
    case 'multi_select':
      return (
        <>
          {(Array.isArray(value) ? value : [value]).map((v) => (
            <OptionChip key={String(v)} def={def} value={String(v)} />
          ))}
        </>
      );
    case 'date': {
      const day = localDayOf(value);
      return <>{day === null ? String(value) : new Date(day).toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' })}</>;
    }
    case 'person':
      return <>{labelOf(String(value)) ?? String(value)}</>;
    case 'checkbox':
      return <>{value === true ? t`Yes` : t`No`}</>;
    case 'url': {
      const text = String(value);
      if (/^https?:\/\//i.test(text) && isSafeAttachmentUrl(text)) {
        return (
          <a href={text} target="_blank" rel="noopener noreferrer">
            {text.replace(/^https?:\/\//i, '')}
          </a>
        );
      }
      return <>{text}</>;
    }
    case 'relation':
      return <>{Array.isArray(value) ? value.length : 1}</>;
    default:
      return <>{String(value)}</>;
  }
}

interface EditorProps {
  def: TaskPropertyDef;
  value: unknown;
  serverId: string | null;
  labelOf: (id: string) => string | undefined;
  onSave: (value: unknown, label?: string) => void;
  onClose: () => void;
}

function PropertyEditor({ def, value, serverId, labelOf, onSave, onClose }: EditorProps) {
  const [text, setText] = useState(def.type === 'date' ? dayText(value) : value === null || value === undefined ? '' : String(value));
  if (def.type === 'select') {
    return (
      <select
        autoFocus
        className="k-field"
        aria-label={def.name}
        value={typeof value === 'string' ? value : ''}
        onBlur={onClose}
        onChange={(event) => {
          const choice = selectChoice(def, event.target.value);
          if (choice) onSave(choice.value);
          onClose();
        }}
      >
        {(!def.required || isEmpty(value)) && <option value="">{t`Empty`}</option>}
        {(def.config.options ?? []).map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    );
  }
  if (def.type === 'multi_select') {
    const chosen = Array.isArray(value) ? (value as string[]) : [];
    const options = def.config.options ?? [];
    if (options.length === 0) return <span className="tk-muted">{t`No options yet`}</span>;
    return (
      <div className="tk-multi">
        {options.map((option) => {
          const on = chosen.includes(option.value);
          return (
            <button
              key={option.value}
              type="button"
              aria-pressed={on}
              className={`tk-chip${on ? ' is-on' : ''}`}
              onClick={() => onSave(on ? chosen.filter((v) => v !== option.value) : [...chosen, option.value])}
            >
              {option.label}
            </button>
          );
        })}
        <button type="button" className="k-btn k-btn-ghost" onClick={onClose}>
          <Trans>Done</Trans>
        </button>
      </div>
    );
  }
  if (def.type === 'person') {
    if (!serverId) return null;
    const current = typeof value === 'string' ? value : null;
    return (
      <PersonPicker
        serverId={serverId}
        value={current}
        currentLabel={current ? (labelOf(current) ?? current) : null}
        onSelect={(id, label) => {
          onSave(id, label);
          onClose();
        }}
        onCancel={onClose}
      />
    );
  }
  const commit = () => {
    if (def.type === 'number') onSave(numberChoice(text, value));
    else onSave(text.trim() === '' ? null : text.trim());
    onClose();
  };
  return (
    <input
      autoFocus
      className="k-field"
      aria-label={def.name}
      type={def.type === 'number' ? 'number' : def.type === 'date' ? 'date' : def.type === 'url' ? 'url' : 'text'}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          commit();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          onClose();
        }
      }}
    />
  );
}

export interface PropertiesPanelProps {
  task: TaskRow;
  properties: readonly TaskPropertyDef[];
  canEdit: boolean;
  serverId: string | null;
  labelOf: (id: string) => string | undefined;
  settled: boolean;
  onSaveBuiltin: (key: string, value: unknown, label?: string) => void;
  onSaveCustom: (propertyId: string, value: unknown, label?: string) => void;
  onAddProperty?: (type: TaskPropertyType, name: string) => void;
}

export function PropertiesPanel({ task, properties, canEdit, serverId, labelOf, settled, onSaveBuiltin, onSaveCustom, onAddProperty }: PropertiesPanelProps) {
  const [editing, setEditing] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [newType, setNewType] = useState<TaskPropertyType>('text');
  const [newName, setNewName] = useState('');
  const rows: { def: TaskPropertyDef; value: unknown; builtin: boolean }[] = [
    ...TASK_BUILTIN_PROPERTIES.map((def) => ({ def, value: task[def.key], builtin: true })),
    ...properties.map((def) => ({ def, value: task.properties?.[def.id], builtin: false })),
  ];

  const add = () => {
    const name = newName.trim();
    if (name && onAddProperty) onAddProperty(newType, name);
    setAdding(false);
    setNewName('');
    setNewType('text');
  };

  return (
    <section className="tk-props" aria-label={t`Properties`}>
      <h3 className="tk-props__title">
        <Trans>Properties</Trans>
      </h3>
      {rows.map(({ def, value, builtin }) => {
        const editable = canEdit && (def.type !== 'person' || Boolean(serverId));
        const save = (next: unknown, label?: string) => (builtin ? onSaveBuiltin(def.key, next, label) : onSaveCustom(def.id, next, label));
        let shown: ReactNode;
        if (editing === def.id && editable) {
          shown = <PropertyEditor def={def} value={value} serverId={serverId} labelOf={labelOf} onSave={save} onClose={() => setEditing(null)} />;
        } else if (def.type === 'checkbox' && editable) {
          shown = <input type="checkbox" aria-label={def.name} checked={value === true} onChange={(event) => save(event.target.checked)} />;
        } else {
          shown = editable ? (
            <button type="button" className="tk-props__value" onClick={() => setEditing(def.id)} aria-label={def.name}>
              <PropertyValue def={def} value={value} labelOf={labelOf} settled={settled} />
            </button>
          ) : (
            <span className="tk-props__value">
              <PropertyValue def={def} value={value} labelOf={labelOf} settled={settled} />
            </span>
          );
        }
        const name = builtin ? builtinName(def.id) : def.name;
        return (
          <div key={def.id} className="tk-props__row" data-property={def.id}>
            <span className="tk-props__name">{name}</span>
            {shown}
          </div>
        );
      })}
      {canEdit && onAddProperty && !adding && (
        <button type="button" className="k-btn k-btn-ghost tk-props__add" onClick={() => setAdding(true)}>
          + <Trans>Add a property</Trans>
        </button>
      )}
      {adding && (
        <div
          className="tk-props__form"
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              add();
            } else if (event.key === 'Escape') {
              event.preventDefault();
              event.stopPropagation();
              setAdding(false);
            }
          }}
        >
          <select className="k-field" aria-label={t`Property type`} value={newType} onChange={(event) => setNewType(event.target.value as TaskPropertyType)}>
            {PROPERTY_TYPES.map(([type, label]) => (
              <option key={type} value={type}>
                {label()}
              </option>
            ))}
          </select>
          <input autoFocus className="k-field" aria-label={t`Name`} placeholder={t`Property name`} value={newName} onChange={(event) => setNewName(event.target.value)} />
          <button type="button" className="k-btn k-btn-primary" onClick={add}>
            <Trans>Add</Trans>
          </button>
          <button type="button" className="k-btn k-btn-ghost" onClick={() => setAdding(false)}>
            <Trans>Cancel</Trans>
          </button>
        </div>
      )}
    </section>
  );
}

function builtinName(id: string): string {
  switch (id) {
    case '__status':
      return t`Status`;
    case '__priority':
      return t`Priority`;
    case '__assignee':
      return t`Assignee`;
    default:
      return t`Due`;
  }
}
