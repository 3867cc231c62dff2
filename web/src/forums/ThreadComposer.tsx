// The new-post form: title (the field takes a little more than the limit so
// the overflow shows), message, files and category. Files are uploaded first;
// any failed file stops the post.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { createThreadPost, fetchThreadCategories, isPostableTitle, POST_TITLE_FIELD_MAX, POST_TITLE_MAX, useThreadCategories } from '../core/threads/index.ts';
import { channelUploadUrl, uploadFiles } from '../messaging/upload/uploadService.ts';
import { useAttachmentStaging } from '../messaging/upload/useAttachmentStaging.ts';
import { buttonGhost, buttonPrimary, buttonSecondary, fieldLabel, showErrorToast, textArea, textField } from '../shell/ui/index.ts';

export interface ThreadComposerProps {
  serverId: string;
  channelId: string;
  onCreated: (postId: string) => void;
  onCancel: () => void;
}

export function ThreadComposer({ serverId, channelId, onCreated, onCancel }: ThreadComposerProps) {
  const { t } = useLingui();
  const [title, setTitle] = useState('');
  const [message, setMessage] = useState('');
  const [categoryId, setCategoryId] = useState('');
  const [sending, setSending] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const staging = useAttachmentStaging({ canAttachFiles: true });
  const categories = useThreadCategories(serverId).filter((c) => c.isActive !== false);

  useEffect(() => {
    void fetchThreadCategories(serverId);
    titleRef.current?.focus();
  }, [serverId]);

  const empty = title === '' && message === '' && staging.attachments.length === 0;
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== 'Escape' || event.defaultPrevented || !empty) return;
    if (document.querySelector('[role="dialog"][aria-modal="true"]')) return;
    event.preventDefault();
    onCancel();
  };

  const canPost = isPostableTitle(title) && !sending;
  const submit = async () => {
    if (!canPost) return;
    setSending(true);
    try {
      const attachmentIds: string[] = [];
      if (staging.attachments.length > 0) {
        const results = await uploadFiles(channelUploadUrl(serverId, channelId), staging.attachments);
        const failed = results.filter((r) => !r.url);
        for (const r of failed) {
          const name = r.file.name;
          const error = r.error ?? '';
          showErrorToast(t`Couldn't attach ${name}: ${error}`);
        }
        if (failed.length > 0) return;
        attachmentIds.push(...results.map((r) => r.url!));
      }
      const post = await createThreadPost(serverId, channelId, { title: title.trim(), content: message.trim(), categoryId, attachmentIds });
      if (!post) throw new Error('no post');
      setTitle('');
      setMessage('');
      setCategoryId('');
      staging.clearAll();
      onCreated(post.id);
    } catch {
      showErrorToast(t`Could not create the post`);
    } finally {
      setSending(false);
    }
  };

  const length = title.trim().length;
  return (
    <form
      className="forum-composer"
      aria-label={t`New post`}
      onKeyDown={onKeyDown}
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <header className="forum-composer__head">
        <h2>
          <Trans>New post</Trans>
        </h2>
        <button type="button" className={buttonGhost} aria-label={t`Close`} onClick={onCancel}>
          ✕
        </button>
      </header>
      <p className="forum-composer__hint">
        <Trans>One post per topic. It stays here for everyone to find.</Trans>
      </p>
      <label className={fieldLabel}>
        <Trans>Title</Trans>
        <input ref={titleRef} className={textField} value={title} maxLength={POST_TITLE_FIELD_MAX} onChange={(event) => setTitle(event.target.value)} />
      </label>
      <span className="forum-composer__count" aria-live="polite">
        {length} / {POST_TITLE_MAX}
      </span>
      <label className={fieldLabel}>
        <Trans>Message</Trans>
        <textarea className={textArea} rows={6} value={message} placeholder={t`What happened, what you expected, anything that helps.`} onChange={(event) => setMessage(event.target.value)} />
      </label>
      <fieldset className="forum-composer__files">
        <legend>
          <Trans>Images and files</Trans>
        </legend>
        {staging.previewUrls.map((preview, index) => (
          <span key={`${preview.name}-${index}`} className="forum-composer__tile">
            {preview.type.startsWith('image/') ? <img src={preview.url} alt={preview.name} /> : <span>{preview.name}</span>}
            <button type="button" className={buttonGhost} aria-label={t`Remove ${preview.name}`} onClick={() => staging.removeFile(index)}>
              ✕
            </button>
          </span>
        ))}
        <button type="button" className={buttonSecondary} onClick={() => fileInput.current?.click()}>
          <Trans>Add images or files</Trans>
        </button>
        <input
          ref={fileInput}
          type="file"
          multiple
          hidden
          data-testid="forum-composer-files"
          onChange={(event) => {
            staging.addFiles(Array.from(event.target.files ?? []));
            event.target.value = '';
          }}
        />
      </fieldset>
      {categories.length > 0 ? (
        <fieldset className="forum-composer__cats">
          <legend>
            <Trans>Category</Trans>
          </legend>
          {categories.map((category) => (
            <button key={category.id} type="button" className={buttonGhost} aria-pressed={categoryId === category.id} onClick={() => setCategoryId(categoryId === category.id ? '' : category.id)}>
              {category.name}
            </button>
          ))}
        </fieldset>
      ) : null}
      <footer className="forum-composer__foot">
        <button type="button" className={buttonSecondary} onClick={onCancel}>
          <Trans>Cancel</Trans>
        </button>
        <button type="submit" className={buttonPrimary} disabled={!canPost}>
          {sending ? <Trans>Posting…</Trans> : <Trans>Post</Trans>}
        </button>
      </footer>
    </form>
  );
}
