// Creating or editing an event: title, start and end, description, location
// and colour.
import { useState, type FormEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { createEvent, EVENT_COLORS, toLocalInput, updateEvent } from '../core/calendar/index.ts';
import type { CalendarEvent } from '../core/records/index.ts';
import { buttonPrimary, buttonSecondary, cx, fieldLabel, Modal, showErrorToast, showSuccessToast, textArea, textField } from '../shell/ui/index.ts';

export interface EditorTarget {
  /** The event to edit; absent for a new one. */
  event?: CalendarEvent;
  /** A new event's start and end. */
  start?: Date;
  end?: Date;
}

/** A new event on the chosen day (or today) at the current hour, lasting an hour. */
export function newEventTimes(day: Date | null, now = new Date()): { start: Date; end: Date } {
  const base = day ?? now;
  const start = new Date(base.getFullYear(), base.getMonth(), base.getDate(), now.getHours(), 0);
  return { start, end: new Date(start.getTime() + 3_600_000) };
}

function localValue(iso: string | undefined, fallback: Date): string {
  const date = iso ? new Date(iso) : fallback;
  return toLocalInput(Number.isNaN(date.getTime()) ? fallback : date);
}

interface Props {
  target: EditorTarget;
  serverId: string;
  channelId: string;
  userId: string | null;
  onClose: () => void;
}

export function EventEditor({ target, serverId, channelId, userId, onClose }: Props) {
  const { t } = useLingui();
  const editing = target.event;
  const fallback = newEventTimes(null);
  const [form, setForm] = useState(() => ({
    title: editing?.title ?? '',
    description: editing?.description ?? '',
    startTime: localValue(editing?.startTime, target.start ?? fallback.start),
    endTime: localValue(editing?.endTime, target.end ?? fallback.end),
    location: editing?.location ?? '',
    color: editing?.color ?? EVENT_COLORS[0],
    attendees: userId ? [userId] : ([] as string[]),
    isAllDay: editing?.allDay ?? false,
    reminders: [] as unknown[],
    recurrence: { isRecurring: false, pattern: 'daily', interval: 1, endDate: '', count: 0 },
  }));
  const [saving, setSaving] = useState(false);
  const set = <K extends keyof typeof form>(key: K, value: (typeof form)[K]) => setForm((current) => ({ ...current, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!form.title.trim() || saving) return;
    setSaving(true);
    const payload = {
      title: form.title.trim(),
      description: form.description,
      startTime: new Date(form.startTime).toISOString(),
      endTime: new Date(form.endTime).toISOString(),
      location: form.location,
      color: form.color,
      serverId,
      channelId,
      creatorId: userId,
      participants: form.attendees.length > 0 ? form.attendees : userId ? [userId] : [],
      allDay: form.isAllDay,
      isRecurring: form.recurrence.isRecurring,
      recurrencePattern: form.recurrence.isRecurring ? form.recurrence : null,
      reminders: form.reminders,
    };
    try {
      if (editing) {
        const result = await updateEvent(editing.id, payload as Partial<CalendarEvent>);
        if (result.success) {
          showSuccessToast(t`Event updated`);
          onClose();
        } else showErrorToast(t`Couldn't update event. Check your input and try again.`);
      } else {
        const result = await createEvent(payload);
        if (result.success) {
          showSuccessToast(t`Event created`);
          onClose();
        } else showErrorToast(t`Couldn't create event. Check your input and try again.`);
      }
    } catch {
      showErrorToast(t`Something went wrong. Please try again.`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      size="md"
      title={editing ? <Trans>Edit event</Trans> : <Trans>Create an event</Trans>}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="submit" form="cal-editor" className={buttonPrimary} disabled={saving}>
            {editing ? <Trans>Save changes</Trans> : <Trans>Create event</Trans>}
          </button>
        </>
      }
    >
      <form id="cal-editor" className="cal-editor" onSubmit={(event) => void submit(event)} data-testid="event-editor">
        <label className={fieldLabel}>
          <Trans>Title</Trans>
          <input className={textField} value={form.title} maxLength={200} placeholder={t`Event title`} onChange={(e) => set('title', e.target.value)} autoFocus />
        </label>
        <div className="cal-editor__row">
          <label className={fieldLabel}>
            <Trans>Starts</Trans>
            <input className={textField} type="datetime-local" value={form.startTime} onChange={(e) => set('startTime', e.target.value)} required />
          </label>
          <label className={fieldLabel}>
            <Trans>Ends</Trans>
            <input className={textField} type="datetime-local" value={form.endTime} min={form.startTime} onChange={(e) => set('endTime', e.target.value)} required />
          </label>
        </div>
        <label className={fieldLabel}>
          <Trans>Description</Trans>
          <textarea className={textArea} value={form.description} maxLength={2000} rows={3} placeholder={t`What is happening?`} onChange={(e) => set('description', e.target.value)} />
        </label>
        <label className={fieldLabel}>
          <Trans>Location</Trans>
          <input className={textField} value={form.location} maxLength={200} placeholder={t`Where?`} onChange={(e) => set('location', e.target.value)} />
        </label>
        <fieldset className="cal-editor__colours">
          <legend className={fieldLabel}>
            <Trans>Colour</Trans>
          </legend>
          {EVENT_COLORS.map((color) => (
            <button
              key={color}
              type="button"
              className={cx('cal-swatch', form.color === color && 'cal-swatch--on')}
              style={{ background: color }}
              title={t`Use this colour`}
              aria-label={t`Use this colour`}
              aria-pressed={form.color === color}
              onClick={() => set('color', color)}
            />
          ))}
        </fieldset>
      </form>
    </Modal>
  );
}
