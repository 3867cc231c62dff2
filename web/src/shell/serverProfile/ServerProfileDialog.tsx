// How the signed-in user appears in one server: a server avatar, a server
// nickname and one of the server's member tags, with a live preview. Every
// change is sent at once; the user's cached profile in that server is dropped
// after each success so other views read it again.
import { useEffect, useRef, useState, type ChangeEvent, type CSSProperties } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Camera, Loader2, Trash2, X } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { thrownErrorText } from '../../core/messages/index.ts';
import { clearMemberAvatar, MEMBER_AVATAR_MAX_BYTES, NICKNAME_MAX_LENGTH, updateMemberNickname, uploadMemberAvatar } from '../../core/members/index.ts';
import { invalidateProfile } from '../../core/profiles/index.ts';
import type { ServerTagDefinition } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { clearMemberTag, fetchTagDefinitions, serverTagState, setMemberTag } from '../../serverTags/index.ts';
import { buttonPrimary, buttonSecondary, cx, fieldHint, getDefaultAvatar, iconButton, Modal, showErrorToast, showSuccessToast, textField } from '../ui/index.ts';
import './serverProfile.css';

export const DEFAULT_TAG_COLOR = 'var(--text-faint)';
export const AVATAR_ACCEPT = 'image/png,image/jpeg,image/gif,image/webp';

export interface ServerProfileDialogProps {
  isOpen: boolean;
  onClose: () => void;
  serverId: string;
  serverName?: string;
  serverIcon?: string | null;
  userId: string;
  userName?: string | null;
  userAvatar?: string | null;
}

/** The tag the dialog treats as current: matched by name, so same-named tags all count. */
export const isCurrentTag = (tag: Pick<ServerTagDefinition, 'name'>, currentName: string | null) => currentName !== null && tag.name === currentName;

function Picture({ src, fallbackSeed, size, radius, alt = '' }: { src: string | null | undefined; fallbackSeed: string; size: number; radius: number; alt?: string }) {
  const fallback = getDefaultAvatar(fallbackSeed);
  const [failed, setFailed] = useState<string | null>(null);
  const shown = src && failed !== src ? src : fallback;
  return (
    <img
      className="sp-picture"
      src={shown}
      alt={alt}
      width={size}
      height={size}
      style={{ width: size, height: size, borderRadius: radius }}
      onError={() => {
        if (src) setFailed(src);
      }}
    />
  );
}

function TagMark({ tag, color }: { tag: Pick<ServerTagDefinition, 'iconUrl'> | null; color: string }) {
  if (tag?.iconUrl) return <img className="sp-tag-icon" src={tag.iconUrl} alt="" width={11} height={11} />;
  return <span className="sp-tag-dot" style={{ background: color } as CSSProperties} aria-hidden="true" />;
}

export function ServerProfileDialog({ isOpen, onClose, serverId, serverName, userId, userName, userAvatar }: ServerProfileDialogProps) {
  const { t } = useLingui();
  const store = useSnapshot(serverStoreState);
  const tags = useSnapshot(serverTagState);
  const definitions = (tags.definitions[serverId] ?? []) as readonly ServerTagDefinition[];
  const fileInput = useRef<HTMLInputElement>(null);

  const [nickname, setNickname] = useState('');
  const [avatarUrl, setAvatarUrl] = useState<string | null>(null);
  const [tagName, setTagName] = useState<string | null>(null);
  const [tagColor, setTagColor] = useState(DEFAULT_TAG_COLOR);
  const [uploading, setUploading] = useState(false);
  const [savingNickname, setSavingNickname] = useState(false);
  const [removingAvatar, setRemovingAvatar] = useState(false);

  // Each opening (and each other server) starts from the user's own record in that server.
  const openFor = isOpen ? serverId : null;
  const [filledFor, setFilledFor] = useState<string | null>(null);
  if (openFor !== filledFor) {
    setFilledFor(openFor);
    if (openFor) {
      const mine = store.myMemberData[openFor];
      setNickname(mine?.nickname ?? '');
      setAvatarUrl(mine?.avatarUrl ?? null);
      setTagName(mine?.serverTag || null);
      setTagColor(mine?.serverTagColor || DEFAULT_TAG_COLOR);
    }
  }

  useEffect(() => {
    if (openFor) void fetchTagDefinitions(openFor).catch(() => undefined);
  }, [openFor]);

  const changed = () => invalidateProfile(userId, serverId);
  const fail = (error: unknown, fallback: string) => showErrorToast(thrownErrorText(error) || fallback);
  const name = userName || '';
  const shownName = nickname.trim() || name;
  const busyAvatar = uploading || removingAvatar;
  const currentTag = definitions.find((tag) => isCurrentTag(tag, tagName)) ?? null;

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    if (file.size > MEMBER_AVATAR_MAX_BYTES) {
      showErrorToast(t`Avatar must be under 5MB`);
      return;
    }
    setUploading(true);
    try {
      const url = await uploadMemberAvatar(serverId, file);
      if (url) setAvatarUrl(url);
      showSuccessToast(t`Avatar updated`);
      changed();
    } catch (error) {
      fail(error, t`Upload failed`);
    } finally {
      setUploading(false);
    }
  };

  const removeAvatar = async () => {
    setRemovingAvatar(true);
    try {
      await clearMemberAvatar(serverId, userId);
      setAvatarUrl(null);
      showSuccessToast(t`Avatar removed`);
      changed();
    } catch (error) {
      fail(error, t`Failed to remove avatar`);
    } finally {
      setRemovingAvatar(false);
    }
  };

  const saveNickname = async () => {
    if (savingNickname) return;
    const value = nickname.trim();
    setSavingNickname(true);
    try {
      await updateMemberNickname(serverId, userId, value);
      setNickname(value);
      showSuccessToast(value ? t`Nickname saved` : t`Nickname cleared`);
      changed();
    } catch (error) {
      fail(error, t`Failed to save nickname`);
    } finally {
      setSavingNickname(false);
    }
  };

  const removeTag = async () => {
    try {
      await clearMemberTag(serverId, userId);
      setTagName(null);
      setTagColor(DEFAULT_TAG_COLOR);
      showSuccessToast(t`Tag removed`);
      changed();
    } catch (error) {
      fail(error, t`Failed to clear tag`);
    }
  };

  const chooseTag = async (tag: ServerTagDefinition) => {
    if (isCurrentTag(tag, tagName)) {
      await removeTag();
      return;
    }
    try {
      await setMemberTag(serverId, userId, tag.tagId);
      setTagName(tag.name);
      setTagColor(tag.color || DEFAULT_TAG_COLOR);
      showSuccessToast(t`Tag applied`);
      changed();
    } catch (error) {
      fail(error, t`Failed to set tag`);
    }
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="md"
      title={<Trans>Server profile</Trans>}
      subtitle={serverName}
      footer={
        <button type="button" className={buttonPrimary} onClick={onClose}>
          <Trans>Done</Trans>
        </button>
      }
    >
      <div className="sp">
        <section className="sp-preview" aria-label={t`Preview`}>
          <span className="sp-caption">
            <Trans>Preview</Trans>
          </span>
          <div className="sp-preview-row">
            <Picture src={avatarUrl || userAvatar} fallbackSeed={name} size={40} radius={11} />
            <div className="sp-preview-text">
              <div className="sp-preview-name">
                <strong data-testid="server-profile-preview-name">{shownName}</strong>
                {tagName ? (
                  <span className="sp-chip" style={{ color: tagColor } as CSSProperties}>
                    <TagMark tag={currentTag} color={tagColor} />
                    {tagName}
                  </span>
                ) : null}
              </div>
              {nickname.trim() ? <span className="sp-muted">{name}</span> : null}
            </div>
          </div>
        </section>

        <section className="sp-section">
          <h3 className="sp-heading">
            <Trans>Server avatar</Trans>
          </h3>
          <div className="sp-avatar-row">
            <button type="button" className="sp-avatar-button" aria-label={t`Change server avatar`} disabled={busyAvatar} onClick={() => fileInput.current?.click()}>
              <Picture src={avatarUrl || userAvatar} fallbackSeed={name} size={64} radius={18} />
              <span className="sp-avatar-overlay" aria-hidden="true">
                {busyAvatar ? <Loader2 size={18} className="sp-spin" /> : <Camera size={18} />}
              </span>
            </button>
            <button type="button" className={buttonSecondary} disabled={busyAvatar} onClick={() => fileInput.current?.click()}>
              {uploading ? <Trans>Uploading…</Trans> : <Trans>Upload image</Trans>}
            </button>
            {avatarUrl ? (
              <button type="button" className={buttonSecondary} disabled={busyAvatar} onClick={() => void removeAvatar()}>
                <Trash2 size={14} aria-hidden="true" />
                <Trans>Remove</Trans>
              </button>
            ) : null}
            <input ref={fileInput} type="file" accept={AVATAR_ACCEPT} hidden data-testid="server-avatar-input" onChange={(event) => void chooseFile(event)} />
          </div>
        </section>

        <section className="sp-section">
          <label className="sp-heading" htmlFor="server-nickname">
            <Trans>Nickname</Trans>
          </label>
          <div className="sp-nickname-row">
            <div className="sp-nickname-field">
              <input
                id="server-nickname"
                className={textField}
                value={nickname}
                maxLength={NICKNAME_MAX_LENGTH}
                placeholder={name || t`Enter a nickname`}
                onChange={(event) => setNickname(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault();
                    void saveNickname();
                  }
                }}
              />
              {nickname.trim() ? (
                <button type="button" className={cx(iconButton, 'sp-clear')} aria-label={t`Clear nickname`} onClick={() => setNickname('')}>
                  <X size={14} aria-hidden="true" />
                </button>
              ) : null}
            </div>
            <button type="button" className={buttonPrimary} disabled={savingNickname} onClick={() => void saveNickname()}>
              {savingNickname ? <Loader2 size={14} className="sp-spin" aria-label={t`Saving`} /> : <Trans>Save</Trans>}
            </button>
          </div>
          <div className="sp-hint-row">
            <span className={fieldHint}>
              <Trans>Overrides your display name in this server only.</Trans>
            </span>
            <span className={fieldHint}>
              {nickname.length}/{NICKNAME_MAX_LENGTH}
            </span>
          </div>
        </section>

        {definitions.length > 0 ? (
          <section className="sp-section">
            <div className="sp-heading-row">
              <h3 className="sp-heading">
                <Trans>Server tag</Trans>
              </h3>
              {tagName ? (
                <button type="button" className="sp-link" onClick={() => void removeTag()}>
                  <Trans>Remove tag</Trans>
                </button>
              ) : null}
            </div>
            <div className="sp-tags">
              {definitions.map((tag) => {
                const current = isCurrentTag(tag, tagName);
                const color = tag.color || DEFAULT_TAG_COLOR;
                return (
                  <button key={tag.tagId} type="button" className={cx('sp-tag', current && 'sp-tag--current')} aria-pressed={current} onClick={() => void chooseTag(tag)}>
                    {tag.iconUrl ? <img className="sp-tag-icon" src={tag.iconUrl} alt="" width={14} height={14} /> : <span className="sp-tag-square" style={{ background: color }} aria-hidden="true" />}
                    <span>{tag.name}</span>
                  </button>
                );
              })}
            </div>
            {!tagName ? (
              <span className={fieldHint}>
                <Trans>Pick one to show it beside your name.</Trans>
              </span>
            ) : null}
          </section>
        ) : null}
      </div>
    </Modal>
  );
}

/** The same dialog under the name the user-profile state uses for it. */
export const ServerProfileModal = ServerProfileDialog;
