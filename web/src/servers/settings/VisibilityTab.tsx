// The "Public Page" tab: whether the server is public and indexed, the
// summary of its public preview, the preview's address, and an emergency
// switch back to private.
import { useEffect, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { PREVIEW_URL } from '../../core/backend/index.ts';
import type { Server } from '../../core/records/index.ts';
import { updateServer } from '../../core/servers/index.ts';
import { buttonDanger, buttonSecondary, fieldHint, fieldLabel, showConfirm, showErrorToast, showSuccessToast, textArea, textField, Toggle } from '../../shell/ui/index.ts';
import { UnsavedChangesBar } from './UnsavedChangesBar.tsx';

export const PUBLIC_SUMMARY_MAX = 240;
const COPIED_MS = 1500;

export interface VisibilityValues {
  type: 'public' | 'private';
  allowIndexing: boolean;
  publicSummary: string;
}

export function visibilityOf(server: Pick<Server, 'type'> & { allowIndexing?: unknown; publicSummary?: unknown }): VisibilityValues {
  return {
    type: server.type === 'public' ? 'public' : 'private',
    allowIndexing: server.allowIndexing === true,
    publicSummary: typeof server.publicSummary === 'string' ? server.publicSummary : '',
  };
}

/** The fields that differ from the saved values; going private also turns indexing off. */
export function visibilityChanges(saved: VisibilityValues, form: VisibilityValues): Partial<VisibilityValues> {
  const changes: Partial<VisibilityValues> = {};
  if (form.type !== saved.type) changes.type = form.type;
  const indexing = form.type === 'public' && form.allowIndexing;
  if (indexing !== saved.allowIndexing) changes.allowIndexing = indexing;
  if (form.publicSummary !== saved.publicSummary) changes.publicSummary = form.publicSummary;
  return changes;
}

export interface VisibilityTabProps {
  server: Server;
  onDirtyChange: (dirty: boolean) => void;
  nudge: number;
  onSaved?: (values: Partial<VisibilityValues>) => void;
}

export function VisibilityTab({ server, onDirtyChange, nudge, onSaved }: VisibilityTabProps) {
  const [saved, setSaved] = useState(() => visibilityOf(server));
  const [form, setForm] = useState(saved);
  const [saving, setSaving] = useState(false);
  const [copied, setCopied] = useState(false);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const changes = visibilityChanges(saved, form);
  const dirty = Object.keys(changes).length > 0;
  const isPublic = form.type === 'public';
  const previewUrl = `${PREVIEW_URL.replace(/\/+$/, '')}/server/${server.id}`;

  useEffect(() => onDirtyChange(dirty), [dirty, onDirtyChange]);
  useEffect(
    () => () => {
      onDirtyChange(false);
      if (copyTimer.current) clearTimeout(copyTimer.current);
    },
    [onDirtyChange],
  );

  const setPublic = async (on: boolean) => {
    if (on && !isPublic) {
      const answer = await showConfirm(
        t`Make this server public?`,
        t`Anyone with the URL will be able to read messages, see members, and view channels — without joining or signing in. Your server will also be embeddable on third-party sites. You can flip this back to private at any time.`,
        t`Yes, make it public`,
        false,
      );
      if (!answer.isConfirmed) return;
      setForm((current) => ({ ...current, type: 'public' }));
      return;
    }
    if (!on) setForm((current) => ({ ...current, type: 'private', allowIndexing: false }));
  };

  const save = async () => {
    if (!dirty || saving) return;
    setSaving(true);
    const result = await updateServer(server.id, changes as Partial<Server>);
    setSaving(false);
    if (!result.success) {
      showErrorToast(result.error || t`Failed to save.`);
      return;
    }
    const next = { ...form, allowIndexing: form.type === 'public' && form.allowIndexing };
    setSaved(next);
    setForm(next);
    showSuccessToast(t`Visibility updated.`);
    onSaved?.(next);
  };

  const takePrivate = async () => {
    const answer = await showConfirm(
      t`Take server private right now?`,
      t`This server will become invisible to outsiders within 60 seconds. Existing public preview pages will start returning Not Found, and the server will leave the public directory.`,
      t`Yes, take it private`,
    );
    if (!answer.isConfirmed) return;
    setSaving(true);
    const result = await updateServer(server.id, { type: 'private', allowIndexing: false } as Partial<Server>);
    setSaving(false);
    if (!result.success) {
      showErrorToast(t`Failed to take server private. Try again.`);
      return;
    }
    const next = { ...form, type: 'private' as const, allowIndexing: false };
    setSaved({ ...saved, type: 'private', allowIndexing: false });
    setForm(next);
    showSuccessToast(t`Server is now private.`);
    onSaved?.({ type: 'private', allowIndexing: false });
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(previewUrl);
      setCopied(true);
      if (copyTimer.current) clearTimeout(copyTimer.current);
      copyTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      showErrorToast(t`Couldn't copy. Long-press to select.`);
    }
  };

  return (
    <div className="ss-visibility" data-testid="visibility-tab">
      <section className="ss-section">
        <h3>
          <Trans>Visibility</Trans>
        </h3>
        <div className="ss-row">
          <div>
            <div className={fieldLabel}>
              <Trans>Make this server public</Trans>
            </div>
            <p className={fieldHint}>
              <Trans>Public servers can be joined directly by anyone with the server ID, and their messages are readable on the web without an account.</Trans>
            </p>
          </div>
          <Toggle checked={isPublic} onChange={(on) => void setPublic(on)} disabled={saving} label={t`Make this server public`} />
        </div>
        <div className="ss-row">
          <div>
            <div className={fieldLabel}>
              <Trans>Allow search engine indexing</Trans>
            </div>
            <p className={fieldHint}>
              <Trans>
                Lets Google and other search engines list this server in their results. Drives the robots meta tag and the public sitemap. Only available when the server
                is public.
              </Trans>
            </p>
          </div>
          <Toggle
            checked={isPublic && form.allowIndexing}
            onChange={(on) => setForm((current) => ({ ...current, allowIndexing: on }))}
            disabled={!isPublic || saving}
            label={t`Allow search engine indexing`}
          />
        </div>
        <label className={fieldLabel}>
          <Trans>Public summary</Trans>{' '}
          <span className={fieldHint}>
            {form.publicSummary.length}/{PUBLIC_SUMMARY_MAX}
          </span>
          <textarea
            className={textArea}
            rows={3}
            value={form.publicSummary}
            disabled={!isPublic || saving}
            placeholder={t`Short tagline shown on the preview page and in social unfurls. Falls back to the server description if empty.`}
            onChange={(event) => setForm((current) => ({ ...current, publicSummary: event.target.value.slice(0, PUBLIC_SUMMARY_MAX) }))}
          />
        </label>
        <p className={fieldHint}>
          <Trans>This becomes your server's description on social cards, chat link previews, and search results. Keep it short — most platforms truncate past 160 chars.</Trans>
        </p>
        <div className={fieldLabel}>
          <Trans>Public preview URL</Trans>
        </div>
        <p className={fieldHint}>
          <Trans>Share this link to let people preview the server before signing up.</Trans>
        </p>
        <div className="ss-row">
          <input className={textField} readOnly value={previewUrl} disabled={!isPublic} aria-label={t`Public preview URL`} onFocus={(event) => event.currentTarget.select()} />
          <button type="button" className={buttonSecondary} disabled={!isPublic} onClick={() => void copy()}>
            {copied ? <Trans>Copied</Trans> : <Trans>Copy</Trans>}
          </button>
          <button type="button" className={buttonSecondary} disabled={!isPublic} onClick={() => window.open(previewUrl, '_blank', 'noopener,noreferrer')}>
            <Trans>Open</Trans>
          </button>
        </div>
      </section>
      <section className="ss-section">
        <h3>
          <Trans>Emergency</Trans>
        </h3>
        <div className="ss-row">
          <div>
            <div className={fieldLabel}>
              <Trans>Take server private right now</Trans>
            </div>
            <p className={fieldHint}>
              <Trans>
                Emergency switch — flips the server private and disables indexing in one click. Use this if you need to take down the public preview immediately (e.g.
                coordinated harassment, accidental visibility).
              </Trans>
            </p>
          </div>
          <button type="button" className={buttonDanger} disabled={saved.type !== 'public' || saving} onClick={() => void takePrivate()} data-testid="visibility-emergency">
            <Trans>Take server private</Trans>
          </button>
        </div>
      </section>
      {dirty && <UnsavedChangesBar onReset={() => setForm(saved)} onSave={() => void save()} saving={saving} nudge={nudge} />}
    </div>
  );
}
