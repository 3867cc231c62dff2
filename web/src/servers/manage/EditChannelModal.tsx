// Renaming a channel from the channel list. The full channel editor takes its
// place with channel editing; until then the name is what can be changed here.
import { useState, type FormEvent } from 'react';
import { Trans } from '@lingui/react/macro';
import type { Channel } from '../../core/records/index.ts';
import { updateChannel } from '../../core/servers/index.ts';
import { buttonPrimary, buttonSecondary, fieldLabel, Modal, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { t } from '@lingui/core/macro';

export function EditChannelModal({ isOpen, onClose, channel }: { isOpen: boolean; onClose: () => void; channel: Channel }) {
  const [name, setName] = useState(channel.name);
  const [saving, setSaving] = useState(false);
  const trimmed = name.trim();
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!trimmed || saving) return;
    setSaving(true);
    const result = await updateChannel(channel.id, { name: trimmed });
    setSaving(false);
    if (!result.success) {
      showErrorToast(result.error || t`Failed to update channel`);
      return;
    }
    showSuccessToast(t`Channel updated`);
    onClose();
  };
  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="md"
      dismissable={!saving}
      title={<Trans>Edit Channel</Trans>}
      subtitle={`#${channel.name}`}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose} disabled={saving}>
            <Trans>Cancel</Trans>
          </button>
          <button type="submit" form="edit-channel-form" className={buttonPrimary} disabled={!trimmed || saving}>
            <Trans>Save changes</Trans>
          </button>
        </>
      }
    >
      <form id="edit-channel-form" className="mg-form" onSubmit={(event) => void submit(event)}>
        <label className={fieldLabel}>
          <Trans>Channel Name</Trans>
          <input className={textField} value={name} autoFocus maxLength={100} onChange={(event) => setName(event.target.value)} />
        </label>
      </form>
    </Modal>
  );
}
