// The "Create Channel" dialog of the channel list: name, kind, description,
// the age restriction and the optional terms that members accept first.
import { useState, type FormEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { buttonPrimary, buttonSecondary, fieldHint, fieldLabel, Modal, textArea, textField, Toggle } from '../../shell/ui/index.ts';

export const TERMS_MAX = 4000;

export interface NewChannelForm {
  name: string;
  description: string;
  type: string;
  isNsfw: boolean;
  termsText: string;
  termsRequired: boolean;
}

const EMPTY: NewChannelForm = { name: '', description: '', type: 'text', isNsfw: false, termsText: '', termsRequired: false };

/** Whether the form may be sent: a name, and terms within their limit. */
export function canCreateChannel(form: Pick<NewChannelForm, 'name' | 'termsText'>): boolean {
  return form.name.trim() !== '' && form.termsText.length <= TERMS_MAX;
}

export interface CreateChannelModalProps {
  isOpen?: boolean;
  onClose: () => void;
  onAddChannel: (form: NewChannelForm) => void;
}

export function CreateChannelModal({ isOpen = true, onClose, onAddChannel }: CreateChannelModalProps) {
  const { t } = useLingui();
  const [form, setForm] = useState<NewChannelForm>(EMPTY);
  const set = <K extends keyof NewChannelForm>(key: K, value: NewChannelForm[K]) => setForm((old) => ({ ...old, [key]: value }));
  const ready = canCreateChannel(form);
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (!ready) return;
    onAddChannel(form);
    setForm(EMPTY);
  };
  const kinds: [string, string][] = [
    ['text', t`Text Channel`],
    ['video', t`Voice/Video Channel`],
    ['threads', t`Thread Channel`],
    ['game', t`Game Lounge`],
    ['calendar', t`Calendar Channel`],
    ['tasks', t`Tasks Channel`],
  ];
  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="lg"
      fullScreenOnMobile
      title={<Trans>Create Channel</Trans>}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="submit" form="create-channel-form" className={buttonPrimary} disabled={!ready}>
            <Trans>Create Channel</Trans>
          </button>
        </>
      }
    >
      <form id="create-channel-form" className="mg-form" onSubmit={submit}>
        <label className={fieldLabel}>
          <Trans>Channel Name</Trans>
          <input className={textField} value={form.name} placeholder="new-channel" required autoFocus maxLength={100} onChange={(event) => set('name', event.target.value)} />
        </label>
        <label className={fieldLabel}>
          <Trans>Channel Type</Trans>
          <select className={textField} value={form.type} onChange={(event) => set('type', event.target.value)}>
            {kinds.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label className={fieldLabel}>
          <Trans>Description</Trans>
          <input className={textField} value={form.description} placeholder={t`What is this channel for?`} onChange={(event) => set('description', event.target.value)} />
          <span className={fieldHint}>
            <Trans>Shown beside the channel name in the header. Optional.</Trans>
          </span>
        </label>
        <ChannelAccessSwitches form={form} set={set} />
        {form.termsRequired ? (
          <label className={fieldLabel}>
            <Trans>Terms Text</Trans>
            <textarea className={textArea} rows={4} maxLength={TERMS_MAX} value={form.termsText} placeholder={t`What must members agree to?`} onChange={(event) => set('termsText', event.target.value)} />
            <span className={fieldHint}>
              {form.termsText.length}/{TERMS_MAX}
            </span>
          </label>
        ) : null}
      </form>
    </Modal>
  );
}

/** The age restriction and terms switches that creating and editing a channel share. */
export function ChannelAccessSwitches({ form, set }: { form: { isNsfw: boolean; termsRequired: boolean }; set: (key: 'isNsfw' | 'termsRequired', value: boolean) => void }) {
  const { t } = useLingui();
  return (
    <>
    <div className="mg-switch">
      <div>
        <strong>
          <Trans>Age-restricted (NSFW)</Trans>
        </strong>
        <span className={fieldHint}>
          <Trans>Members confirm they are 18+ before viewing.</Trans>
        </span>
      </div>
      <Toggle checked={form.isNsfw} onChange={(value) => set('isNsfw', value)} label={t`Age-restricted (NSFW)`} />
    </div>
    <div className="mg-switch">
      <div>
        <strong>
          <Trans>Require terms acceptance</Trans>
        </strong>
        <span className={fieldHint}>
          <Trans>Members accept your terms before viewing.</Trans>
        </span>
      </div>
      <Toggle checked={form.termsRequired} onChange={(value) => set('termsRequired', value)} label={t`Require terms acceptance`} />
    </div>
    </>
  );
}
