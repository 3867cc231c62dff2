// The "Emoji" and "Stickers / GIFs" tabs: uploading the server's own emoji and
// stickers through the expression stores, and listing, searching and deleting
// them. A Lottie sticker shows as its file, never as a picture.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { FileJson, Loader2, Trash2, Upload } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { deleteEmoji, deleteSticker, emojiState, fetchServerEmojis, fetchServerStickers, stickerState, uploadEmoji, uploadSticker } from '../../core/emoji/index.ts';
import { LottieStickerPlaceholder } from '../../expressions/index.ts';
import { buttonPrimary, confirmDialog, cx, fieldHint, fieldLabel, iconButton, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import { cleanEmojiName, emojiFileRefusal, isLottieAddress, NAME_MAX, STICKER_DESC_MAX, stickerFileRefusal, suggestEmojiName, suggestStickerName } from './lookRules.ts';

interface Item {
  id: string;
  name: string;
  url: string;
}

/** The picked file with its preview address (none for a Lottie file). */
function usePickedFile() {
  const [file, setFile] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  useEffect(() => () => void (preview && URL.revokeObjectURL(preview)), [preview]);
  const pick = (next: File | null) => {
    setFile(next);
    setPreview(next && next.type !== 'application/json' ? URL.createObjectURL(next) : null);
  };
  return { file, preview, pick };
}

export function EmojiTab({ serverId }: { serverId: string }) {
  const { t } = useLingui();
  const snap = useSnapshot(emojiState);
  const list = (snap.serverEmojis[serverId] ?? []) as readonly Item[];
  const loading = Boolean(snap.loading[serverId]);
  const { file, preview, pick } = usePickedFile();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [query, setQuery] = useState('');
  const [deleting, setDeleting] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!emojiState.serverEmojis[serverId]) void fetchServerEmojis(serverId);
  }, [serverId]);

  const choose = (chosen: File | undefined) => {
    if (!chosen) return;
    const refusal = emojiFileRefusal(chosen);
    if (refusal) {
      showErrorToast(refusal);
      return;
    }
    pick(chosen);
    if (!name) setName(suggestEmojiName(chosen.name));
  };

  const upload = async () => {
    if (!file || !name.trim() || busy) return;
    const cleanName = cleanEmojiName(name.trim());
    if (!cleanName) {
      showErrorToast(t`Invalid emoji name`);
      return;
    }
    setBusy(true);
    try {
      const created = await uploadEmoji(serverId, cleanName, file);
      if (created) {
        showSuccessToast(t`Emoji :${cleanName}: uploaded`);
        pick(null);
        setName('');
        if (inputRef.current) inputRef.current.value = '';
      } else showErrorToast(t`Failed to upload emoji`);
    } catch {
      showErrorToast(t`Failed to upload emoji`);
    } finally {
      setBusy(false);
    }
  };

  const remove = async (emoji: Item) => {
    const emojiName = emoji.name;
    const confirmed = await confirmDialog({
      title: t`Delete emoji`,
      body: t`:${emojiName}: will disappear from every message that uses it. This can't be undone.`,
      confirmLabel: t`Delete emoji`,
      cancelLabel: t`Keep it`,
      destructive: true,
    });
    if (!confirmed) return;
    setDeleting(emoji.id);
    try {
      if (await deleteEmoji(serverId, emoji.id)) showSuccessToast(t`Emoji :${emojiName}: deleted`);
      else showErrorToast(t`Failed to delete emoji`);
    } finally {
      setDeleting(null);
    }
  };

  const shown = list.filter((emoji) => emoji.name.toLowerCase().includes(query.trim().toLowerCase()));
  const count = list.length;
  const length = name.length;
  return (
    <div className="ss-look" data-testid="emoji-tab">
      <section className="ss-section">
        <h3>
          <Trans>Upload emoji</Trans>
        </h3>
        <div className="ss-look__row">
          <button type="button" className="ss-look__pick" aria-label={file ? t`Choose a different image` : t`Choose an image`} onClick={() => inputRef.current?.click()}>
            {preview ? <img src={preview} alt="" /> : <Upload size={20} aria-hidden />}
          </button>
          <input ref={inputRef} type="file" hidden accept=".png,.gif,.jpg,.jpeg,.webp" data-testid="emoji-file" onChange={(e) => choose(e.target.files?.[0])} />
          <label className={cx(fieldLabel, 'ss-look__grow')}>
            <Trans>Name</Trans>
            <input className={textField} value={name} placeholder="emoji_name" onChange={(e) => setName(e.target.value.slice(0, NAME_MAX))} />
            <span className={fieldHint}>{t`${length}/${NAME_MAX} · letters, numbers and underscores. PNG, JPEG or WebP up to 256KB; GIF up to 10MB.`}</span>
          </label>
        </div>
        <div>
          <button type="button" className={buttonPrimary} disabled={!file || !name.trim() || busy} onClick={() => void upload()}>
            {busy ? t`Uploading…` : t`Upload emoji`}
          </button>
        </div>
      </section>
      <section className="ss-section">
        <h3>{t`Server emoji · ${count}`}</h3>
        <input className={textField} type="search" aria-label={t`Search emoji`} placeholder={t`Search emoji`} value={query} onChange={(e) => setQuery(e.target.value)} />
        {loading && count === 0 ? (
          <Loader2 size={18} className="crop-spinner" aria-hidden />
        ) : shown.length === 0 ? (
          <p className={fieldHint}>{query.trim() ? t`No emoji match your search.` : t`No custom emoji yet. Upload one above.`}</p>
        ) : (
          <ul className="ss-look__list">
            {shown.map((emoji) => (
              <li key={emoji.id} className="ss-look__row" data-emoji-row={emoji.name}>
                <img src={emoji.url} alt="" loading="lazy" />
                <span className="ss-look__grow">:{emoji.name}:</span>
                <button type="button" className={iconButton} aria-label={t`Delete :${emoji.name}:`} disabled={deleting === emoji.id} onClick={() => void remove(emoji)}>
                  {deleting === emoji.id ? <Loader2 size={14} className="crop-spinner" aria-hidden /> : <Trash2 size={14} aria-hidden />}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

export function StickersTab({ serverId }: { serverId: string }) {
  const { t } = useLingui();
  const snap = useSnapshot(stickerState);
  const list = (snap.serverStickers[serverId] ?? []) as readonly Item[];
  const loading = Boolean(snap.loading[serverId]);
  const { file, preview, pick } = usePickedFile();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [busy, setBusy] = useState(false);
  const [query, setQuery] = useState('');
  const [deleting, setDeleting] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!stickerState.serverStickers[serverId]) void fetchServerStickers(serverId);
  }, [serverId]);

  const choose = (chosen: File | undefined) => {
    if (!chosen) return;
    const refusal = stickerFileRefusal(chosen);
    if (refusal) {
      showErrorToast(refusal);
      return;
    }
    pick(chosen);
    if (!name) setName(suggestStickerName(chosen.name));
  };

  const upload = async () => {
    const stickerName = name.trim();
    if (!file || !stickerName || busy) return;
    setBusy(true);
    try {
      const created = await uploadSticker(serverId, stickerName, file, description.trim() || undefined);
      if (created) {
        showSuccessToast(t`Sticker "${stickerName}" uploaded`);
        pick(null);
        setName('');
        setDescription('');
        if (inputRef.current) inputRef.current.value = '';
      } else showErrorToast(t`Failed to upload sticker`);
    } catch {
      showErrorToast(t`Failed to upload sticker`);
    } finally {
      setBusy(false);
    }
  };

  const remove = async (sticker: Item) => {
    const stickerName = sticker.name;
    const confirmed = await confirmDialog({
      title: t`Delete sticker`,
      body: t`"${stickerName}" will disappear from every message that uses it. This can't be undone.`,
      confirmLabel: t`Delete sticker`,
      cancelLabel: t`Keep it`,
      destructive: true,
    });
    if (!confirmed) return;
    setDeleting(sticker.id);
    try {
      if (await deleteSticker(serverId, sticker.id)) showSuccessToast(t`Sticker "${stickerName}" deleted`);
      else showErrorToast(t`Failed to delete sticker`);
    } finally {
      setDeleting(null);
    }
  };

  const shown = list.filter((sticker) => sticker.name.toLowerCase().includes(query.trim().toLowerCase()));
  const count = list.length;
  const descLength = description.length;
  return (
    <div className="ss-look" data-testid="stickers-tab">
      <section className="ss-section">
        <h3>
          <Trans>Upload sticker</Trans>
        </h3>
        <div className="ss-look__row">
          <button type="button" className="ss-look__pick" aria-label={file ? t`Choose a different file` : t`Choose a file`} onClick={() => inputRef.current?.click()}>
            {preview ? (
              <img src={preview} alt="" />
            ) : file ? (
              <span className="xp-lottie">
                <FileJson size={28} aria-hidden />
                <small>{file.name}</small>
              </span>
            ) : (
              <Upload size={20} aria-hidden />
            )}
          </button>
          <input ref={inputRef} type="file" hidden accept=".png,.gif,.webp,.apng,.json" data-testid="sticker-file" onChange={(e) => choose(e.target.files?.[0])} />
          <div className="ss-look__grow">
            <label className={fieldLabel}>
              <Trans>Name</Trans>
              <input className={textField} value={name} placeholder={t`Sticker name`} onChange={(e) => setName(e.target.value.slice(0, NAME_MAX))} />
            </label>
            <label className={fieldLabel}>
              <Trans>Description (optional)</Trans>
              <input
                className={textField}
                value={description}
                placeholder={t`What does this sticker represent?`}
                onChange={(e) => setDescription(e.target.value.slice(0, STICKER_DESC_MAX))}
              />
              <span className={fieldHint}>{t`${descLength}/${STICKER_DESC_MAX} · PNG, WebP, APNG or Lottie up to 512KB; GIF up to 10MB.`}</span>
            </label>
          </div>
        </div>
        <div>
          <button type="button" className={buttonPrimary} disabled={!file || !name.trim() || busy} onClick={() => void upload()}>
            {busy ? t`Uploading…` : t`Upload sticker`}
          </button>
        </div>
      </section>
      <section className="ss-section">
        <h3>{t`Server stickers · ${count}`}</h3>
        <input className={textField} type="search" aria-label={t`Search stickers`} placeholder={t`Search stickers`} value={query} onChange={(e) => setQuery(e.target.value)} />
        {loading && count === 0 ? (
          <Loader2 size={18} className="crop-spinner" aria-hidden />
        ) : shown.length === 0 ? (
          <p className={fieldHint}>{query.trim() ? t`No stickers match your search.` : t`No custom stickers yet. Upload one above.`}</p>
        ) : (
          <ul className="ss-look__list">
            {shown.map((sticker) => (
              <li key={sticker.id} className="ss-look__row" data-sticker-row={sticker.name}>
                {isLottieAddress(sticker.url) ? <LottieStickerPlaceholder name={sticker.name} /> : <img src={sticker.url} alt="" loading="lazy" />}
                <span className="ss-look__grow">
                  {sticker.name} {/\.gif(?:$|[?#])/i.test(sticker.url) ? <span className="k-chip">GIF</span> : null}
                </span>
                <button type="button" className={iconButton} aria-label={t`Delete sticker ${sticker.name}`} disabled={deleting === sticker.id} onClick={() => void remove(sticker)}>
                  {deleting === sticker.id ? <Loader2 size={14} className="crop-spinner" aria-hidden /> : <Trash2 size={14} aria-hidden />}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
