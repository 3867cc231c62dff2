// Managing a server's post categories: add, retire or reopen, delete.
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { createThreadCategory, deleteThreadCategory, fetchThreadCategories, threadCategoryHue, updateThreadCategory, useThreadCategories } from '../core/threads/index.ts';
import { buttonDanger, buttonGhost, buttonPrimary, buttonSecondary, fieldLabel, Modal, showErrorToast, textField } from '../shell/ui/index.ts';

export interface ThreadCategoryManagerModalProps {
  isOpen: boolean;
  serverId: string;
  onClose: () => void;
}

export function ThreadCategoryManagerModal({ isOpen, serverId, onClose }: ThreadCategoryManagerModalProps) {
  const { t } = useLingui();
  const categories = useThreadCategories(serverId);
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [adding, setAdding] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);

  useEffect(() => {
    if (isOpen) void fetchThreadCategories(serverId);
  }, [isOpen, serverId]);

  const close = () => {
    setName('');
    setDescription('');
    setConfirming(null);
    onClose();
  };

  const add = async () => {
    if (!name.trim() || adding) return;
    setAdding(true);
    try {
      await createThreadCategory(serverId, { name: name.trim(), description: description.trim() });
      setName('');
      setDescription('');
    } catch {
      showErrorToast(t`Could not create the category`);
    } finally {
      setAdding(false);
    }
  };

  return (
    <Modal isOpen={isOpen} onClose={close} title={t`Thread categories`} subtitle={t`Shared by every thread channel in this server`} size="lg" dismissable={!adding}>
      <div className="forum-cats">
        <label className={fieldLabel}>
          <Trans>New category</Trans>
          <input
            className={textField}
            value={name}
            placeholder={t`Bug reports`}
            onChange={(event) => setName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                void add();
              }
            }}
          />
        </label>
        <input className={textField} aria-label={t`Description`} value={description} placeholder={t`What belongs here (optional)`} onChange={(event) => setDescription(event.target.value)} />
        <button type="button" className={buttonPrimary} disabled={!name.trim() || adding} onClick={() => void add()}>
          <Trans>Add category</Trans>
        </button>
        <h3>
          <Trans>Existing</Trans>
        </h3>
        {categories.length === 0 ? (
          <p>
            <Trans>No categories yet. Posts can still be created without one.</Trans>
          </p>
        ) : (
          <ul className="forum-cats__list">
            {categories.map((category) => {
              const hue = threadCategoryHue(category.id);
              const active = category.isActive !== false;
              return (
                <li key={category.id} className="forum-cats__row" data-category-id={category.id}>
                  <span className="forum-dot" style={{ background: `hsl(${hue} 70% 55%)` }} aria-hidden />
                  <strong>{category.name}</strong>
                  {!active ? (
                    <span className="forum-chip">
                      <Trans>RETIRED</Trans>
                    </span>
                  ) : null}
                  {category.description ? <span className="forum-cats__desc">{category.description}</span> : null}
                  <span className="forum-post__spacer" />
                  <button
                    type="button"
                    className={buttonGhost}
                    onClick={() => void updateThreadCategory(serverId, category.id, { isActive: !active }).catch(() => showErrorToast(t`Could not update the category`))}
                  >
                    {active ? <Trans>Retire</Trans> : <Trans>Reopen</Trans>}
                  </button>
                  {confirming === category.id ? (
                    <span className="forum-cats__confirm">
                      <Trans>Unfiles every post in it.</Trans>
                      <button type="button" className={buttonSecondary} onClick={() => setConfirming(null)}>
                        <Trans>Cancel</Trans>
                      </button>
                      <button
                        type="button"
                        className={buttonDanger}
                        onClick={() =>
                          void deleteThreadCategory(serverId, category.id)
                            .then(() => setConfirming(null))
                            .catch(() => showErrorToast(t`Could not delete the category`))
                        }
                      >
                        <Trans>Delete category</Trans>
                      </button>
                    </span>
                  ) : (
                    <button type="button" className={buttonGhost} aria-label={t`Delete ${category.name}`} onClick={() => setConfirming(category.id)}>
                      🗑
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </Modal>
  );
}
