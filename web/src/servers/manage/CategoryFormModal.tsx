// The dialog that creates or edits a category: its name and one of eight
// colours, with a preview of the header.
import { useState, type FormEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronDown } from 'lucide-react';
import type { Category } from '../../core/records/index.ts';
import { buttonPrimary, buttonSecondary, cx, fieldError, fieldLabel, Modal, textField } from '../../shell/ui/index.ts';

export const CATEGORY_NAME_MAX = 50;
export const CATEGORY_COLORS = ['--role-owner', '--role-admin', '--role-vet', '--role-staff', '--role-og', '--role-l10', '--role-l5', '--text-muted'].map((name) => `var(${name})`);
const DEFAULT_COLOR = 'var(--role-staff)';
const DEFAULT_EMOJI = '📁';

export interface CategoryFormValues {
  name: string;
  emoji: string;
  color: string;
}

export interface CategoryFormModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSubmit: (values: CategoryFormValues) => void;
  category: Category | null;
  title: string;
}

export function CategoryFormModal({ isOpen, onClose, onSubmit, category, title }: CategoryFormModalProps) {
  const { t } = useLingui();
  // Each opening mounts the dialog afresh, so the fields start from the category (or the defaults).
  const [name, setName] = useState(category?.name ?? '');
  const [color, setColor] = useState(category?.color || DEFAULT_COLOR);
  const [error, setError] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return setError(t`Category name is required`);
    if (trimmed.length > CATEGORY_NAME_MAX) return setError(t`Category name must be 50 characters or less`);
    onSubmit({ name: trimmed, emoji: category?.emoji || DEFAULT_EMOJI, color });
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="md"
      title={title}
      footer={
        <>
          <button type="button" className={buttonSecondary} onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="submit" form="category-form" className={buttonPrimary}>
            {category ? <Trans>Save changes</Trans> : <Trans>Create category</Trans>}
          </button>
        </>
      }
    >
      <form id="category-form" className="mg-form" onSubmit={submit} noValidate>
        <label className={fieldLabel}>
          <Trans>Category Name</Trans>
          <input className={textField} value={name} autoFocus maxLength={CATEGORY_NAME_MAX} placeholder={t`Text channels`} onChange={(event) => setName(event.target.value)} />
        </label>
        {error ? (
          <p className={fieldError} role="alert">
            {error}
          </p>
        ) : null}
        <fieldset className="mg-swatches">
          <legend className={fieldLabel}>
            <Trans>Colour</Trans>
          </legend>
          {CATEGORY_COLORS.map((value, index) => {
            const n = index + 1;
            return (
              <button
                key={value}
                type="button"
                className={cx('mg-swatch', value === color && 'mg-swatch--on')}
                style={{ background: value }}
                aria-label={t`Colour ${n}`}
                aria-pressed={value === color}
                onClick={() => setColor(value)}
              />
            );
          })}
        </fieldset>
        <div className={fieldLabel}>
          <Trans>Preview</Trans>
          <div className="mg-preview" style={{ color }}>
            <ChevronDown size={12} aria-hidden="true" />
            <span>{name.trim() || t`Category Name`}</span>
          </div>
        </div>
      </form>
    </Modal>
  );
}
