// The personal emoji tab of the settings: the slot line, the add form (an
// image and a name), and the user's emoji with rename and delete.
import { useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ImagePlus, Loader2, Pencil, Trash2 } from 'lucide-react';
import {
  addPersonalEmoji,
  checkEmojiFile,
  deletePersonalEmoji,
  loadPersonalEmoji,
  loadPersonalEmojiSlots,
  normalizeEmojiName,
  renamePersonalEmoji,
  usePersonalEmoji,
  MAX_EMOJI_NAME,
  PERSONAL_EMOJI_TYPES,
} from '../core/emoji/index.ts';
import { confirmDialog, showErrorToast, showPrompt, showSuccessToast } from '../shell/ui/index.ts';
import './expressions.css';

const ACCEPT = PERSONAL_EMOJI_TYPES.map((type) => `.${type}`).join(',');

function AddForm() {
  const { t } = useLingui();
  const [file, setFile] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [adding, setAdding] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => () => {
    if (preview) URL.revokeObjectURL(preview);
  }, [preview]);

  const choose = (chosen: File | undefined) => {
    if (!chosen) return;
    const check = checkEmojiFile(chosen);
    if (!check.ok) {
      if (check.reason === 'type') showErrorToast(t`Emoji have to be a PNG, GIF, JPEG or WebP.`);
      else if (check.reason === 'animated-size') showErrorToast(t`An animated emoji has to be under ${10}MB.`);
      else showErrorToast(t`A still emoji has to be under ${256}KB.`);
      return;
    }
    setFile(chosen);
    setPreview(URL.createObjectURL(chosen));
    if (!name) setName(normalizeEmojiName(chosen.name.replace(/\.[^.]*$/, '')));
  };

  const add = async () => {
    if (!file || !name.trim() || adding) return;
    setAdding(true);
    const result = await addPersonalEmoji(name, file);
    setAdding(false);
    if (result.ok) {
      const added = normalizeEmojiName(name.trim());
      showSuccessToast(t`:${added}: is yours.`);
      setFile(null);
      setPreview(null);
      setName('');
      if (input.current) input.current.value = '';
    } else {
      showErrorToast(result.error || t`Could not upload that emoji.`);
    }
  };

  return (
    <div className="pe-form">
      <button type="button" className="pe-pick" onClick={() => input.current?.click()} aria-label={t`Choose an image`}>
        {preview ? <img src={preview} alt="" /> : <ImagePlus size={20} aria-hidden />}
        {preview ? null : <span>{t`Choose an image`}</span>}
      </button>
      <input ref={input} type="file" accept={ACCEPT} hidden data-testid="personal-emoji-file" onChange={(event) => choose(event.target.files?.[0])} />
      <label className="pe-name">
        <span>{t`Name`}</span>
        <input
          value={name}
          placeholder="my_emoji"
          maxLength={MAX_EMOJI_NAME}
          onChange={(event) => setName(normalizeEmojiName(event.target.value))}
        />
        <small>{t`Letters, numbers and underscores. This is what people type between colons.`}</small>
      </label>
      <button type="button" className="pe-add" disabled={!file || !name.trim() || adding} onClick={() => void add()}>
        {adding ? <Loader2 className="pe-spin" size={16} aria-hidden /> : null}
        {t`Add emoji`}
      </button>
    </div>
  );
}

function Row({ id, name, url }: { id: string; name: string; url: string }) {
  const { t } = useLingui();
  const [busy, setBusy] = useState(false);
  const rename = async () => {
    const value = await showPrompt({
      title: t`Rename emoji`,
      label: t`Name`,
      initialValue: name,
      maxLength: MAX_EMOJI_NAME,
      confirmLabel: t`Rename`,
      hint: t`Messages that already use it will show the new name.`,
      validate: (text) => (normalizeEmojiName(text.trim()) ? null : t`Letters, numbers and underscores only.`),
    });
    if (value === null || value === undefined) return;
    setBusy(true);
    const result = await renamePersonalEmoji(id, value);
    setBusy(false);
    if (!result.ok) showErrorToast(result.error || t`Could not rename that emoji.`);
  };
  const remove = async () => {
    const sure = await confirmDialog({
      title: t`Delete :${name}:?`,
      body: t`Messages that used it will show :${name}: as text. This frees the slot.`,
      confirmLabel: t`Delete emoji`,
      destructive: true,
    });
    if (!sure) return;
    setBusy(true);
    const result = await deletePersonalEmoji(id);
    setBusy(false);
    if (!result.ok) showErrorToast(result.error || t`Could not delete that emoji.`);
  };
  return (
    <li className="pe-row" data-testid="personal-emoji-row">
      <img src={url} alt="" width={32} height={32} />
      <span className="pe-row-name">:{name}:</span>
      <button type="button" disabled={busy} onClick={() => void rename()}>
        <Pencil size={14} aria-hidden /> {t`Rename`}
      </button>
      <button type="button" disabled={busy} onClick={() => void remove()} className="pe-danger">
        <Trash2 size={14} aria-hidden className={busy ? 'pe-spin' : undefined} /> {t`Delete`}
      </button>
    </li>
  );
}

export function PersonalEmojiPanel() {
  const { t } = useLingui();
  const state = usePersonalEmoji();
  useEffect(() => {
    void loadPersonalEmoji();
    void loadPersonalEmojiSlots();
  }, []);

  if (!state.loaded && state.failed) {
    return (
      <section className="pe-panel">
        <p>{t`We couldn’t load your emoji just now.`}</p>
        <button type="button" onClick={() => void loadPersonalEmoji()}>
          {t`Try again`}
        </button>
      </section>
    );
  }
  if (!state.loaded) {
    return (
      <section className="pe-panel" aria-busy="true">
        <Loader2 className="pe-spin" size={20} aria-hidden /> {t`Loading your emoji…`}
      </section>
    );
  }
  if (!state.supported) {
    return (
      <section className="pe-panel">
        <p>{t`Personal emoji aren’t available on this server yet.`}</p>
      </section>
    );
  }
  const { used, slots } = state;
  return (
    <section className="pe-panel" data-testid="personal-emoji-panel">
      <p>
        <Trans>
          A personal emoji works <strong>in every server you’re in and in your DMs</strong>, and everyone in the conversation can see it —
          including people you share no server with.
        </Trans>
      </p>
      {state.slotsKnown ? (
        <p className="pe-slots" data-testid="personal-emoji-slots">
          {slots > 0
            ? t`${used} of ${slots} slots used`
            : used > 0
              ? t`Your emoji stay yours. Adding another needs a slot this account doesn’t have.`
              : t`This account has no emoji slots.`}
        </p>
      ) : null}
      {state.canAdd ? <AddForm /> : null}
      {slots > 0 && !state.canAdd && state.slotsKnown ? <p>{t`Every slot is in use. Delete one to make room.`}</p> : null}
      <ul className="pe-list">
        {state.items.map((item) => (
          <Row key={item.id} id={item.id} name={item.name} url={item.url} />
        ))}
      </ul>
    </section>
  );
}
