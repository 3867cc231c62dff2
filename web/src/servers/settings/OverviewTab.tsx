// The "Overview" tab: the server's icon, name, description and banner, and how
// people find it (public or private, discovery category, tags). Pictures go
// through the crop dialog and up before the save; a failed upload does not
// stop the rest of the save. Below them, the server's verification.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { X } from 'lucide-react';
import type { Server } from '../../core/records/index.ts';
import { SERVER_DISCOVERY_CATEGORIES, updateServer, uploadServerImage } from '../../core/servers/index.ts';
import { ImageCropModal } from '../../messaging/index.ts';
import { buttonSecondary, chip, fieldHint, fieldLabel, ServerIconTile, showErrorToast, showLoadingToast, showSuccessToast, textArea, textField, Toggle } from '../../shell/ui/index.ts';
import { croppedFile, iconForUpload, ICON_RESIZE_ABOVE_BYTES } from './imageFiles.ts';
import { ServerVerification } from './ServerVerification.tsx';
import { UnsavedChangesBar } from './UnsavedChangesBar.tsx';

export const TAGS_MAX = 5;
export const TAG_LENGTH_MAX = 20;
const NAME_MAX = 100;
const ICON_MAX_BYTES = 5 * 1024 * 1024;
const BANNER_MAX_BYTES = 10 * 1024 * 1024;

export interface OverviewForm {
  name: string;
  description: string;
  type: 'public' | 'private';
  category: string;
  tags: string[];
}

export function formFromServer(server: Server): OverviewForm {
  return {
    name: server.name ?? '',
    description: server.description ?? '',
    type: server.type === 'private' ? 'private' : 'public',
    category: server.category ?? '',
    tags: Array.isArray(server.tags) ? [...server.tags] : [],
  };
}

/** Whether the form differs from the server (names trimmed, tags compared case-insensitively in order). */
export function formDiffers(form: OverviewForm, server: Server): boolean {
  const base = formFromServer(server);
  const tags = (list: string[]) => list.map((tag) => tag.toLowerCase()).join('\n');
  return (
    form.name.trim() !== base.name.trim() ||
    form.description.trim() !== base.description.trim() ||
    form.type !== base.type ||
    form.category !== base.category ||
    tags(form.tags) !== tags(base.tags)
  );
}

/** The tags after adding `text`: trimmed, at most 20 characters, no duplicates, at most 5. */
export function addTag(tags: readonly string[], text: string): string[] {
  const tag = text.trim().slice(0, TAG_LENGTH_MAX);
  if (!tag || tags.length >= TAGS_MAX || tags.some((item) => item.toLowerCase() === tag.toLowerCase())) return [...tags];
  return [...tags, tag];
}

interface PendingImage {
  file: File;
  preview: string;
}

export interface OverviewTabProps {
  server: Server;
  onDirtyChange: (dirty: boolean) => void;
  nudge: number;
  onCropOpenChange: (open: boolean) => void;
  /** Whether the user may request verification (MANAGE_SERVER). */
  canRequestVerification?: boolean;
}

export function OverviewTab({ server, onDirtyChange, nudge, onCropOpenChange, canRequestVerification = true }: OverviewTabProps) {
  const { t: tr } = useLingui();
  const [form, setForm] = useState<OverviewForm>(() => formFromServer(server));
  const [icon, setIcon] = useState<PendingImage | null>(null);
  const [banner, setBanner] = useState<PendingImage | null>(null);
  const [iconRemoved, setIconRemoved] = useState(false);
  const [tagText, setTagText] = useState('');
  const [saving, setSaving] = useState(false);
  const [crop, setCrop] = useState<{ kind: 'icon' | 'banner'; src: string } | null>(null);
  const iconInput = useRef<HTMLInputElement>(null);
  const bannerInput = useRef<HTMLInputElement>(null);

  const dirty = formDiffers(form, server) || icon !== null || banner !== null || iconRemoved;
  useEffect(() => onDirtyChange(dirty), [dirty, onDirtyChange]);
  useEffect(() => onCropOpenChange(crop !== null), [crop, onCropOpenChange]);
  useEffect(() => () => onDirtyChange(false), [onDirtyChange]);

  const set = <K extends keyof OverviewForm>(key: K, value: OverviewForm[K]) => setForm((old) => ({ ...old, [key]: value }));

  const pick = (kind: 'icon' | 'banner', file: File | undefined) => {
    if (!file) return;
    if (kind === 'icon' && file.size > ICON_MAX_BYTES) return showErrorToast(t`Icon must be under 5MB`);
    if (kind === 'banner' && file.size > BANNER_MAX_BYTES) return showErrorToast(t`Banner must be under 10MB`);
    setCrop({ kind, src: URL.createObjectURL(file) });
  };

  const closeCrop = () => {
    if (crop) URL.revokeObjectURL(crop.src);
    setCrop(null);
  };

  const cropped = async (blob: Blob) => {
    const kind = crop?.kind;
    if (!kind) return;
    try {
      const file = await croppedFile(blob, kind);
      const pending = { file, preview: URL.createObjectURL(file) };
      if (kind === 'icon') {
        if (icon) URL.revokeObjectURL(icon.preview);
        setIcon(pending);
        setIconRemoved(false);
      } else {
        if (banner) URL.revokeObjectURL(banner.preview);
        setBanner(pending);
      }
    } catch {
      showErrorToast(t`Couldn't crop that image`);
    }
  };

  const reset = () => {
    setForm(formFromServer(server));
    if (icon) URL.revokeObjectURL(icon.preview);
    if (banner) URL.revokeObjectURL(banner.preview);
    setIcon(null);
    setBanner(null);
    setIconRemoved(false);
    setTagText('');
  };

  const save = async () => {
    const name = form.name.trim();
    if (!name) return showErrorToast(t`Server name cannot be empty`);
    if (name.length > NAME_MAX) return showErrorToast(t`Server name cannot exceed 100 characters`);
    setSaving(true);
    const body: Partial<Server> = {
      name,
      description: form.description.trim(),
      type: form.type,
      icon: iconRemoved ? '' : (server.icon ?? ''),
      category: form.category,
      tags: form.tags,
    };
    if (server.inviteCode !== undefined) body.inviteCode = server.inviteCode;
    if (server.inviteCodeExpires !== undefined) body.inviteCodeExpires = server.inviteCodeExpires;
    if (icon) {
      const resizing = icon.file.size > ICON_RESIZE_ABOVE_BYTES ? showLoadingToast(t`Resizing image...`) : null;
      const file = await iconForUpload(icon.file).catch(() => icon.file);
      resizing?.();
      const uploading = showLoadingToast(t`Uploading image...`);
      const result = await uploadServerImage(server.id, 'icon', file);
      uploading();
      if (result.success) {
        body.icon = result.url;
        showSuccessToast(t`Image uploaded successfully`);
      } else showErrorToast(t`Failed to upload image`);
    }
    if (banner) {
      const uploading = showLoadingToast(t`Uploading banner...`);
      const result = await uploadServerImage(server.id, 'banner', banner.file);
      uploading();
      if (result.success) {
        body.banner = result.url;
        body.bannerUrl = result.url;
        showSuccessToast(t`Banner uploaded successfully`);
      } else showErrorToast(t`Failed to upload banner`);
    }
    const answer = await updateServer(server.id, { ...body, icon: body.icon === '' ? null : body.icon, updatedAt: new Date().toISOString() });
    setSaving(false);
    if (!answer.success) {
      const detail = answer.error;
      showErrorToast(t`Failed to update server settings: ${detail}`);
      return;
    }
    if (icon) URL.revokeObjectURL(icon.preview);
    if (banner) URL.revokeObjectURL(banner.preview);
    setIcon(null);
    setBanner(null);
    setIconRemoved(false);
    setForm((old) => ({ ...old, name, description: form.description.trim() }));
    showSuccessToast(t`Server settings updated`);
  };

  const addTypedTag = () => {
    setForm((old) => ({ ...old, tags: addTag(old.tags, tagText) }));
    setTagText('');
  };
  const onTagKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      addTypedTag();
    }
  };

  const iconShown = iconRemoved ? null : (icon?.preview ?? server.icon ?? null);
  const bannerShown = banner?.preview ?? (server.bannerUrl || server.banner || null);

  return (
    <div className="ss-overview" data-testid="overview-tab">
      <section className="ss-section">
        <h3>
          <Trans>Icon</Trans>
        </h3>
        <div className="ss-icon-row">
          <button type="button" className="ss-icon" aria-label={tr`Upload a server icon`} onClick={() => iconInput.current?.click()}>
            {iconShown ? <img src={iconShown} alt="" width={84} height={84} /> : <ServerIconTile server={{ ...server, icon: null, iconUrl: null }} size={84} />}
          </button>
          <button type="button" className={buttonSecondary} onClick={() => iconInput.current?.click()}>
            <Trans>Upload</Trans>
          </button>
          {iconShown ? (
            <button
              type="button"
              className={buttonSecondary}
              onClick={() => {
                setIconRemoved(true);
                if (icon) URL.revokeObjectURL(icon.preview);
                setIcon(null);
              }}
            >
              <Trans>Remove</Trans>
            </button>
          ) : null}
          <input ref={iconInput} type="file" accept="image/*" hidden data-testid="icon-input" onChange={(event) => {
            pick('icon', event.target.files?.[0]);
            event.target.value = '';
          }} />
        </div>
      </section>
      <label className={fieldLabel}>
        <span>
          <Trans>Server Name</Trans> <span className={fieldHint}>{form.name.length}/100</span>
        </span>
        <input className={textField} value={form.name} placeholder={tr`Server name`} required maxLength={NAME_MAX} onChange={(event) => set('name', event.target.value)} />
      </label>
      <label className={fieldLabel}>
        <Trans>Description</Trans>
        <span className={fieldHint}>
          <Trans>Tell people what your server is about</Trans>
        </span>
        <textarea className={textArea} rows={3} value={form.description} placeholder={tr`Add a description for your server...`} onChange={(event) => set('description', event.target.value)} />
      </label>
      <section className="ss-section">
        <h3>
          <Trans>Banner</Trans>
          {bannerShown ? (
            <button type="button" className="ss-link" onClick={() => bannerInput.current?.click()}>
              <Trans>Change</Trans>
            </button>
          ) : null}
        </h3>
        <span className={fieldHint}>
          <Trans>Recommended: 960×320. Shown at the top of your channel list and in Discover.</Trans>
        </span>
        <button type="button" className="ss-banner" onClick={() => bannerInput.current?.click()} style={bannerShown ? { backgroundImage: `url("${bannerShown}")` } : undefined}>
          {bannerShown ? <Trans>Change banner</Trans> : <Trans>Upload a banner</Trans>}
        </button>
        <input ref={bannerInput} type="file" accept="image/*" hidden data-testid="banner-input" onChange={(event) => {
          pick('banner', event.target.files?.[0]);
          event.target.value = '';
        }} />
      </section>
      <section className="ss-section">
        <h3>
          <Trans>Discovery</Trans>
        </h3>
        <div className="ss-switch">
          <div>
            <strong>
              <Trans>Public server</Trans>
            </strong>
            <span className={fieldHint}>
              <Trans>Public servers appear in discovery. Private servers require an invite link.</Trans>
            </span>
          </div>
          <Toggle checked={form.type === 'public'} onChange={(on) => set('type', on ? 'public' : 'private')} label={tr`Public server`} />
        </div>
        <label className={fieldLabel}>
          <Trans>Category</Trans>
          <span className={fieldHint}>
            <Trans>Help users find your server through discovery</Trans>
          </span>
          <select className={textField} value={form.category} onChange={(event) => set('category', event.target.value)}>
            <option value="">{tr`Select a category`}</option>
            {SERVER_DISCOVERY_CATEGORIES.map((category) => (
              <option key={category} value={category}>
                {category}
              </option>
            ))}
          </select>
        </label>
        <div className={fieldLabel}>
          <Trans>Tags</Trans>
          <span className={fieldHint}>
            <Trans>Up to 5 tags, 20 characters each. Tags help users discover your server.</Trans>
          </span>
          <div className="ss-tags">
            {form.tags.map((tag) => (
              <span key={tag} className={chip}>
                #{tag}
                <button type="button" className="ss-tag-x" aria-label={tr`Remove tag ${tag}`} onClick={() => set('tags', form.tags.filter((item) => item !== tag))}>
                  <X size={12} aria-hidden="true" />
                </button>
              </span>
            ))}
          </div>
          {form.tags.length < TAGS_MAX ? (
            <div className="ss-tag-add">
              <input className={textField} aria-label={tr`Add a tag`} value={tagText} maxLength={TAG_LENGTH_MAX} placeholder={tr`Add a tag (press Enter)`} onChange={(event) => setTagText(event.target.value)} onKeyDown={onTagKey} />
              <button type="button" className={buttonSecondary} onClick={addTypedTag}>
                <Trans>Add</Trans>
              </button>
            </div>
          ) : null}
        </div>
      </section>
      <ServerVerification serverId={server.id} canRequest={canRequestVerification} />
      {dirty ? <UnsavedChangesBar onReset={reset} onSave={() => void save()} saving={saving} nudge={nudge} disabled={!form.name.trim()} /> : null}
      <ImageCropModal
        isOpen={crop !== null}
        imageSrc={crop?.src}
        aspect={crop?.kind === 'banner' ? 3 : 1}
        cropShape="rect"
        onClose={closeCrop}
        onCropComplete={(blob) => void cropped(blob)}
      />
    </div>
  );
}
