// The "Tags" tab: the short coloured badges members can wear. The list
// changes only through the tag events; the editor creates and edits a tag
// (name up to 6 characters, a colour and an optional icon up to 2 MB).
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Pencil, Trash2, Upload } from 'lucide-react';
import { useSnapshot } from 'valtio';
import type { ServerTagDefinition } from '../../core/records/index.ts';
import { createTagDefinition, deleteTagDefinition, editTagDefinition, fetchTagDefinitions, serverTagState } from '../../serverTags/index.ts';
import { buttonPrimary, buttonSecondary, confirmDialog, fieldHint, fieldLabel, iconButton, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { TAG_ICON_ACCEPT, TAG_NAME_MAX, tagChipColors, tagIconRefusal } from './lookRules.ts';

const NEW_TAG_COLOR = '#dc4a50';
const EDIT_FALLBACK_COLOR = '#99AAB5';

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message.trim() ? error.message : fallback);

export function TagChip({ name, color, icon }: { name: string; color: string; icon?: string | null }) {
  const colors = tagChipColors(color);
  return (
    <span className="ss-tag-chip" style={colors ?? undefined} data-tag-chip={name}>
      {icon ? <img src={icon} alt="" /> : null}
      {name}
    </span>
  );
}

type Mode = { kind: 'none' } | { kind: 'create' } | { kind: 'edit'; tagId: string };

export function TagsTab({ serverId }: { serverId: string }) {
  const { t } = useLingui();
  const definitions = (useSnapshot(serverTagState).definitions[serverId] ?? []) as readonly ServerTagDefinition[];
  const [mode, setMode] = useState<Mode>({ kind: 'none' });
  const [name, setName] = useState('');
  const [color, setColor] = useState(NEW_TAG_COLOR);
  const [icon, setIcon] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [existingIcon, setExistingIcon] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const fileRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    void fetchTagDefinitions(serverId).catch(() => undefined);
  }, [serverId]);

  useEffect(() => () => void (preview && URL.revokeObjectURL(preview)), [preview]);

  const reset = () => {
    setMode({ kind: 'none' });
    setName('');
    setColor(NEW_TAG_COLOR);
    setIcon(null);
    setPreview(null);
    setExistingIcon(null);
  };

  const startCreate = () => {
    reset();
    setMode({ kind: 'create' });
  };

  const startEdit = (tag: ServerTagDefinition) => {
    reset();
    setMode({ kind: 'edit', tagId: tag.tagId });
    setName(tag.name);
    setColor(tag.color || EDIT_FALLBACK_COLOR);
    setExistingIcon(tag.iconUrl || null);
  };

  const pickIcon = (file: File | undefined) => {
    if (!file) return;
    const refusal = tagIconRefusal(file);
    if (refusal) {
      showErrorToast(refusal);
      return;
    }
    setIcon(file);
    setPreview(URL.createObjectURL(file));
  };

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed || busy || mode.kind === 'none') return;
    setBusy(true);
    try {
      if (mode.kind === 'create') {
        await createTagDefinition(serverId, { name: trimmed, color, position: definitions.length, icon });
        showSuccessToast(t`Tag created`);
      } else {
        await editTagDefinition(serverId, mode.tagId, { name: trimmed, color, ...(icon ? { icon } : {}) });
        showSuccessToast(t`Tag updated`);
      }
      reset();
    } catch (error) {
      showErrorToast(messageOf(error, mode.kind === 'create' ? t`Failed to create tag` : t`Failed to update tag`));
    } finally {
      setBusy(false);
    }
  };

  const remove = async (tag: ServerTagDefinition) => {
    const tagName = tag.name;
    const confirmed = await confirmDialog({
      title: t`Delete "${tagName}"?`,
      body: t`Members using this tag will have it removed. This cannot be undone.`,
      confirmLabel: t`Delete tag`,
      cancelLabel: t`Keep it`,
      destructive: true,
    });
    if (!confirmed) return;
    try {
      await deleteTagDefinition(serverId, tag.tagId);
      showSuccessToast(t`Tag deleted`);
    } catch (error) {
      showErrorToast(messageOf(error, t`Failed to delete tag`));
    }
  };

  const count = definitions.length;
  const shownIcon = preview ?? existingIcon;
  return (
    <div className="ss-look" data-testid="tags-tab">
      <section className="ss-section">
        <h3>{t`Tags · ${count}`}</h3>
        {count === 0 && mode.kind === 'none' ? (
          <p className={fieldHint}>
            <Trans>No tags yet. Create one so members can display badges next to their name.</Trans>
          </p>
        ) : (
          <ul className="ss-look__list">
            {definitions.map((tag) => (
              <li key={tag.tagId} className="ss-look__row" data-tag-row={tag.tagId}>
                <span className="ss-look__grow">
                  <TagChip name={tag.name} color={tag.color || EDIT_FALLBACK_COLOR} icon={tag.iconUrl} />
                </span>
                <button type="button" className={iconButton} aria-label={t`Edit tag`} onClick={() => startEdit(tag)}>
                  <Pencil size={14} aria-hidden />
                </button>
                <button type="button" className={iconButton} aria-label={t`Delete tag`} onClick={() => void remove(tag)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      {mode.kind !== 'none' ? (
        <section className="ss-section" aria-label={mode.kind === 'create' ? t`New tag` : t`Edit tag`}>
          <h3>{mode.kind === 'create' ? <Trans>New tag</Trans> : <Trans>Edit tag</Trans>}</h3>
          <div className="ss-look__row">
            <button type="button" className="ss-look__pick" aria-label={t`Upload tag icon`} onClick={() => fileRef.current?.click()}>
              {shownIcon ? <img src={shownIcon} alt="" /> : <Upload size={20} aria-hidden />}
            </button>
            {shownIcon ? (
              <button
                type="button"
                className={buttonSecondary}
                onClick={() => {
                  setIcon(null);
                  setPreview(null);
                  setExistingIcon(null);
                }}
              >
                <Trans>Remove</Trans>
              </button>
            ) : null}
            <input ref={fileRef} type="file" hidden accept={TAG_ICON_ACCEPT} data-testid="tag-icon-input" onChange={(e) => pickIcon(e.target.files?.[0])} />
          </div>
          <div className={fieldLabel}>
            <Trans>Name and colour</Trans>
          </div>
          <div className="ss-look__row">
            <input type="color" aria-label={t`Tag colour`} value={/^#[0-9a-fA-F]{6}$/.test(color) ? color : '#000000'} onChange={(e) => setColor(e.target.value)} />
            <input
              className={textField}
              aria-label={t`Tag name`}
              maxLength={TAG_NAME_MAX}
              autoFocus
              value={name}
              placeholder={t`Tag (e.g. "VIP", "DEV")`}
              onChange={(e) => setName(e.target.value.slice(0, TAG_NAME_MAX))}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void save();
                if (e.key === 'Escape') reset();
              }}
            />
          </div>
          <p className={fieldHint}>
            <Trans>Upload a small icon (max 2MB). It will display next to the tag name.</Trans>
          </p>
          <div className={fieldLabel}>
            <Trans>Preview</Trans>
          </div>
          <div>{name.trim() ? <TagChip name={name.trim()} color={color} icon={shownIcon} /> : <span className={fieldHint}>{t`Type a name`}</span>}</div>
          <div className="ss-look__row">
            <button type="button" className={buttonSecondary} onClick={reset}>
              <Trans>Cancel</Trans>
            </button>
            <button type="button" className={buttonPrimary} disabled={!name.trim() || busy} onClick={() => void save()}>
              {busy ? t`Saving...` : mode.kind === 'create' ? t`Create` : t`Save`}
            </button>
          </div>
        </section>
      ) : null}
      <div>
        <button type="button" className={buttonPrimary} onClick={startCreate}>
          <Trans>Create Tag</Trans>
        </button>
      </div>
    </div>
  );
}
