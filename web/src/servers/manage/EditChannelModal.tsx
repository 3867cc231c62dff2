// The channel editor of the channel list's menu: the name, slow mode, the age
// restriction and the terms members accept before viewing.
import { useId, useState, type FormEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { logger } from '../../core/logger.ts';
import type { Channel } from '../../core/records/index.ts';
import { serverStoreState, updateChannel } from '../../core/servers/index.ts';
import { buttonPrimary, buttonSecondary, fieldHint, fieldLabel, Modal, StatusBanner, textArea, textField } from '../../shell/ui/index.ts';
import { ChannelAccessSwitches, TERMS_MAX } from './CreateChannelModal.tsx';

const log = logger('EditChannelModal');

/** Slow-mode choices in seconds; the labels are made in the view so they follow the language. */
export const SLOW_MODE_SECONDS = [0, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 21600] as const;

export interface EditChannelForm {
  name: string;
  slowModeSeconds: number | string;
  isNsfw: boolean;
  termsRequired: boolean;
  termsText: string;
}

/** The form as the channel record fills it (the slow mode also from its wire alias). */
export function editFormOf(channel: Channel): EditChannelForm {
  const raw = channel as Channel & { slow_mode_seconds?: unknown };
  const slow = Number(channel.slowModeSeconds || raw.slow_mode_seconds || 0);
  return {
    name: channel.name ?? '',
    slowModeSeconds: Number.isFinite(slow) ? slow : 0,
    isNsfw: Boolean(channel.isNsfw),
    termsText: channel.termsText ?? '',
    termsRequired: Boolean(channel.termsRequired),
  };
}

/** The changes a save sends: the terms text only while terms are required. */
export function channelChanges(form: EditChannelForm): Partial<Channel> {
  const slow = Number(form.slowModeSeconds);
  return {
    name: form.name.trim(),
    slowModeSeconds: Number.isNaN(slow) ? 0 : slow,
    isNsfw: form.isNsfw,
    termsText: form.termsRequired ? form.termsText : '',
    termsRequired: form.termsRequired,
  };
}

function findChannel(state: { channels: readonly Channel[]; serverChannels: Record<string, readonly Channel[]> }, channelId: string): Channel | null {
  const current = state.channels.find((channel) => channel.id === channelId);
  if (current) return current as Channel;
  for (const list of Object.values(state.serverChannels)) {
    const found = list.find((channel) => channel.id === channelId);
    if (found) return found as Channel;
  }
  return null;
}

export interface EditChannelModalProps {
  isOpen: boolean;
  onClose: () => void;
  channelId: string;
}

export function EditChannelModal({ isOpen, onClose, channelId }: EditChannelModalProps) {
  const { t } = useLingui();
  const store = useSnapshot(serverStoreState);
  const channel = findChannel(store as unknown as typeof serverStoreState, channelId);
  const [form, setForm] = useState<EditChannelForm | null>(null);
  const formId = useId();
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Filled again whenever the dialog opens, or once the channel turns up.
  const fillKey = isOpen && channel ? channelId : null;
  const [filledFor, setFilledFor] = useState<string | null>(null);
  if (fillKey !== filledFor) {
    setFilledFor(fillKey);
    if (fillKey && channel) setForm(editFormOf(channel));
    setError(null);
  }

  if (!channel || !form) return null;

  const set = <K extends keyof EditChannelForm>(key: K, value: EditChannelForm[K]) => setForm((old) => (old ? { ...old, [key]: value } : old));
  const termsTooLong = form.termsText.length > TERMS_MAX;

  const slowLabels: Record<number, string> = {
    0: t`Off`,
    5: t`5 seconds`,
    10: t`10 seconds`,
    15: t`15 seconds`,
    30: t`30 seconds`,
    60: t`1 minute`,
    120: t`2 minutes`,
    300: t`5 minutes`,
    600: t`10 minutes`,
    900: t`15 minutes`,
    1800: t`30 minutes`,
    3600: t`1 hour`,
    7200: t`2 hours`,
    21600: t`6 hours`,
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving || termsTooLong) return;
    if (!form.name.trim()) {
      setError(t`Channel name is required`);
      return;
    }
    setError(null);
    setSaving(true);
    try {
      const result = await updateChannel(channelId, channelChanges(form));
      if (result.success) onClose();
      else setError(result.error || t`Failed to update channel`);
    } catch (thrown) {
      log.error('Error updating channel:', thrown);
      setError(thrown instanceof Error && thrown.message ? thrown.message : t`An unexpected error occurred`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="lg"
      fullScreenOnMobile
      dismissable={!saving}
      title={<Trans>Edit Channel</Trans>}
      subtitle={`#${channel.name}`}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose} disabled={saving}>
            <Trans>Cancel</Trans>
          </button>
          <button type="submit" form="edit-channel-form" className={buttonPrimary} disabled={saving || termsTooLong}>
            {saving ? <Trans>Saving…</Trans> : <Trans>Save changes</Trans>}
          </button>
        </>
      }
    >
      <form id="edit-channel-form" className="mg-form" onSubmit={(event) => void submit(event)}>
        {error ? <StatusBanner variant="error">{error}</StatusBanner> : null}
        <label className={fieldLabel}>
          <Trans>Channel Name</Trans>
          <input className={textField} value={form.name} placeholder="new-channel" autoFocus maxLength={100} onChange={(event) => set('name', event.target.value)} />
        </label>
        <label className={fieldLabel}>
          <Trans>Slowmode</Trans>
          <select className={textField} value={String(form.slowModeSeconds)} onChange={(event) => set('slowModeSeconds', Number(event.target.value))}>
            {SLOW_MODE_SECONDS.map((seconds) => (
              <option key={seconds} value={seconds}>
                {slowLabels[seconds]}
              </option>
            ))}
          </select>
        </label>
        <ChannelAccessSwitches form={form} set={set} />
        {form.termsRequired ? (
          <div className={fieldLabel}>
            <label htmlFor={`${formId}-terms`}>
              <Trans>Terms Text</Trans>
            </label>
            <textarea id={`${formId}-terms`} className={textArea} rows={4} value={form.termsText} placeholder={t`What must members agree to?`} onChange={(event) => set('termsText', event.target.value)} />
            <span className={fieldHint}>
              {form.termsText.length}/{TERMS_MAX}
            </span>
          </div>
        ) : null}
      </form>
    </Modal>
  );
}
