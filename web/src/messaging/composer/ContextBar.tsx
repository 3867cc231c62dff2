// The bar above the message box while editing a message or answering one:
// "Editing message", or "Replying to" the sender with a short preview of
// what they said, and the button that leaves that state.
import { Trans, useLingui } from '@lingui/react/macro';
import { CrossGlyph } from '../../shell/ui/index.ts';
import type { ReplyPreview } from './drafts.ts';

const PREVIEW_CHARS = 80;

/** The preview after the sender's name: text, attachment count, sticker, embed title, else "Link". */
export function replyPreviewText(reply: ReplyPreview, words: { attachment: (n: number) => string; gif: string; sticker: string; link: string }): string {
  const content = reply.content ?? '';
  if (content.trim()) {
    const chars = Array.from(content);
    return chars.length > PREVIEW_CHARS ? `${chars.slice(0, PREVIEW_CHARS).join('')}...` : content;
  }
  const attachments = reply.attachments?.length ?? 0;
  if (attachments > 0) return words.attachment(attachments);
  const sticker = reply.stickerItems?.[0]?.url ?? (reply.stickerIds?.length ? '' : undefined);
  if (sticker !== undefined) return /\.gifv?(\?|#|$)/i.test(sticker) ? words.gif : words.sticker;
  return reply.embeds?.[0]?.title || words.link;
}

export function ContextBar({ editing, reply, onCancel }: { editing: boolean; reply: ReplyPreview | null; onCancel: () => void }) {
  const { t } = useLingui();
  if (!editing && !reply) return null;
  const preview = reply
    ? replyPreviewText(reply, {
        attachment: (n) => (n === 1 ? t`${n} attachment` : t`${n} attachments`),
        gif: t`GIF`,
        sticker: t`Sticker`,
        link: t`Link`,
      })
    : '';
  const sender = reply?.senderName ?? '';
  return (
    <div className="composer-context" data-testid="composer-context">
      <span className="composer-context__text">
        {editing ? (
          <Trans>Editing message</Trans>
        ) : (
          <>
            <Trans>Replying to</Trans> <strong>{sender}</strong>
            <span className="composer-context__preview"> — {preview}</span>
          </>
        )}
      </span>
      <button type="button" className="k-icon-btn composer-context__close" aria-label={editing ? t`Cancel edit` : t`Cancel reply`} data-tip={editing ? t`Cancel edit` : t`Cancel reply`} onClick={onCancel}>
        <CrossGlyph size={14} />
      </button>
    </div>
  );
}
