// The pinned messages of a channel: a column at the pane's right edge (or a
// pane of its own in the workspace) with each pin's author, age and text, a
// jump to the message and, for those who manage the channel, unpinning.
import { Trans, useLingui } from '@lingui/react/macro';
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { fetchPins, findInAllSegments, getBuffer, jumpToMessageFetch, pinState, unpinMessage } from '../../core/messages/index.ts';
import type { Json } from '../../core/records/index.ts';
import { iconButton, showErrorToast, UserAvatar } from '../../shell/ui/index.ts';

export interface PinnedMessagesPanelProps {
  open: boolean;
  channelId: string;
  serverId: string;
  onClose: () => void;
  canManage?: boolean;
  layout?: 'overlay' | 'pane';
}

const text = (value: unknown) => (typeof value === 'string' && value ? value : null);

export function pinId(row: Json): string | null {
  return text(row.messageId) ?? text(row.id) ?? text(row.$id);
}

/** How long ago, in the locale's words: a date from a week on, else days, hours, minutes or "now". */
export function relativeAge(at: number, now: number, locale?: string): string {
  const seconds = Math.round((at - now) / 1000);
  const away = Math.abs(seconds);
  if (away >= 604800) return new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' }).format(at);
  const format = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' });
  if (away >= 86400) return format.format(Math.round(seconds / 86400), 'day');
  if (away >= 3600) return format.format(Math.round(seconds / 3600), 'hour');
  if (away >= 60) return format.format(Math.round(seconds / 60), 'minute');
  return format.format(0, 'second');
}

export function PinnedMessagesPanel({ open, channelId, serverId, onClose, canManage = false, layout = 'overlay' }: PinnedMessagesPanelProps) {
  const { t, i18n } = useLingui();
  const navigate = useNavigate();
  const { pins, loading } = useSnapshot(pinState);
  // Ages are told from when the panel opened.
  const [now] = useState(() => Date.now());
  useEffect(() => {
    if (open) void fetchPins(channelId, { force: true });
  }, [open, channelId]);
  if (!open) return null;
  const rows = (pins[channelId] ?? []) as readonly Json[];

  const jump = async (messageId: string) => {
    if (layout === 'pane') {
      navigate(`/servers/${serverId}/channels/${channelId}?msg=${encodeURIComponent(messageId)}`);
      return;
    }
    onClose();
    const buffer = getBuffer(channelId);
    if (!buffer || !findInAllSegments(buffer, messageId)) {
      const loaded = await jumpToMessageFetch(channelId, messageId, false).catch(() => ({ success: false }));
      if (!loaded.success) {
        showErrorToast(t`Couldn't load that message. Try again.`);
        return;
      }
    }
    window.dispatchEvent(new CustomEvent('scrollToMessage', { detail: { messageId, channelId } }));
  };

  const unpin = (messageId: string) =>
    unpinMessage(channelId, messageId, serverId).catch(() => showErrorToast(t`Couldn't unpin that message. Try again.`));

  return (
    <aside className={layout === 'overlay' ? 'chan-pins chan-pins--overlay' : 'chan-pins'} aria-label={t`Pinned Messages`} data-testid="pins-panel">
      <header className="chan-pins__head">
        <strong>
          <Trans>Pinned Messages</Trans>
        </strong>
        <span className="chan-pins__count">{rows.length}</span>
        {layout === 'overlay' ? (
          <button type="button" className={iconButton} aria-label={t`Close pins panel`} onClick={onClose}>
            <X size={16} />
          </button>
        ) : null}
      </header>
      <div className="chan-pins__list">
        {loading[channelId] && rows.length === 0 ? (
          [0, 1, 2].map((index) => <div key={index} className="chan-pins__skeleton" aria-hidden="true" />)
        ) : rows.length === 0 ? (
          <div className="chan-pins__empty">
            <strong>
              <Trans>No pinned messages yet.</Trans>
            </strong>
            <p>
              <Trans>Pin important messages so they're easy to find later.</Trans>
            </p>
          </div>
        ) : (
          rows.map((row, index) => {
            const id = pinId(row);
            const author = text(row.authorName) ?? text(row.senderName) ?? t`Unknown`;
            const avatar = text(row.authorAvatar) ?? text(row.avatarUrl) ?? text(row.senderAvatar);
            const when = Date.parse(text(row.pinnedAt) ?? text(row.createdAt) ?? '');
            return (
              <article key={id ?? index} className="chan-pins__pin">
                <div className="chan-pins__meta">
                  <UserAvatar user={{ name: author, avatarUrl: avatar }} size="sm" />
                  <span className="chan-pins__author">{author}</span>
                  {Number.isFinite(when) ? <time className="chan-pins__time">{relativeAge(when, now, i18n.locale)}</time> : null}
                </div>
                <div className="chan-pins__content">{text(row.content)}</div>
                {id ? (
                  <div className="chan-pins__actions">
                    <button type="button" className="chan-bar__button" aria-label={t`Jump to message`} onClick={() => void jump(id)}>
                      <Trans>Jump</Trans>
                    </button>
                    {canManage ? (
                      <button type="button" className="chan-bar__button" aria-label={t`Unpin message`} onClick={() => void unpin(id)}>
                        <Trans>Unpin</Trans>
                      </button>
                    ) : null}
                  </div>
                ) : null}
              </article>
            );
          })
        )}
      </div>
    </aside>
  );
}
