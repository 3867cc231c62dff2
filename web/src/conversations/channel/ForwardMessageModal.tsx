// Forwarding a message: pick one of the user's servers, then one of its text
// channels. One forward runs at a time; success opens the target channel at
// the new message.
import { useEffect, useMemo, useState } from 'react';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { ArrowLeft, ChevronRight, Hash, Loader2 } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { forwardMessage, thrownErrorText } from '../../core/messages/index.ts';
import type { Channel, Server } from '../../core/records/index.ts';
import { fetchChannels, serverStoreState } from '../../core/servers/index.ts';
import './dialogs.css';
import { cx, Modal, ServerIcon, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';

export interface ForwardMessageModalProps {
  isOpen: boolean;
  onClose: () => void;
  message: { id: string; channelId?: string | null; content?: string | null };
}

/** Entries whose name contains the text, ignoring case. */
export function filterByName<T extends { name?: string | null }>(rows: readonly T[], text: string): T[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...rows];
  return rows.filter((row) => (row.name ?? '').toLowerCase().includes(needle));
}

export const textChannelsOf = (channels: readonly Channel[]) => channels.filter((channel) => channel.type === 'text');

/** Where a forward lands: the channel, opened at the new message when its id is known. */
export function forwardTargetPath(serverId: string, channelId: string, newId: string | null): string {
  const path = `/servers/${serverId}/channels/${channelId}`;
  return newId ? `${path}?msg=${encodeURIComponent(newId)}` : path;
}

export function ForwardMessageModal({ isOpen, onClose, message }: ForwardMessageModalProps) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const store = useSnapshot(serverStoreState);
  const [serverId, setServerId] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [sending, setSending] = useState<string | null>(null);

  // Every opening starts again from the server list.
  const [wasOpen, setWasOpen] = useState(isOpen);
  if (wasOpen !== isOpen) {
    setWasOpen(isOpen);
    setServerId(null);
    setSearch('');
  }

  const servers = store.servers as readonly Server[];
  const chosen = serverId ? (servers.find((server) => server.id === serverId) ?? null) : null;

  // A chosen server's channels are fetched when the store does not hold them yet.
  useEffect(() => {
    if (serverId) void fetchChannels(serverId).catch(() => undefined);
  }, [serverId]);

  const channels = useMemo(
    () => (serverId ? textChannelsOf((store.serverChannels[serverId] ?? []) as readonly Channel[]) : []),
    [serverId, store.serverChannels],
  );
  const shownServers = filterByName(servers, search);
  const shownChannels = filterByName(channels, search);

  const pick = async (channel: Channel) => {
    if (!serverId || sending) return;
    if (channel.id === message.channelId) {
      showErrorToast(t`Can't forward to the same channel`);
      return;
    }
    if (!message.channelId) return;
    setSending(channel.id);
    try {
      const { id } = await forwardMessage({ channelId: message.channelId, messageId: message.id }, { serverId, channelId: channel.id });
      showSuccessToast(t`Message forwarded`);
      onClose();
      navigate(forwardTargetPath(serverId, channel.id, id));
    } catch (error) {
      showErrorToast(thrownErrorText(error) || t`Couldn't forward that message`);
    } finally {
      setSending(null);
    }
  };

  const openServer = (id: string) => {
    setServerId(id);
    setSearch('');
  };

  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="md"
      bare
      dismissable={sending === null}
      title={chosen ? chosen.name : <Trans>Forward message</Trans>}
      subtitle={chosen ? <Trans>Pick a channel</Trans> : <Trans>Pick where it goes</Trans>}
    >
      <div className="fwd">
        {chosen ? (
          <button type="button" className="fwd-back" onClick={() => {
              setServerId(null);
              setSearch('');
            }} disabled={sending !== null}>
            <ArrowLeft size={14} aria-hidden="true" />
            <Trans>Back to servers</Trans>
          </button>
        ) : null}
        {message.content ? <blockquote className="fwd-quote">{message.content}</blockquote> : null}
        <input
          className={textField}
          type="search"
          autoFocus
          value={search}
          placeholder={chosen ? t`Search channels` : t`Search servers`}
          aria-label={chosen ? t`Search channels` : t`Search servers`}
          onChange={(event) => setSearch(event.target.value)}
        />
        {chosen ? (
          <ul className="fwd-list" aria-label={t`Channels`}>
            {shownChannels.length === 0 ? (
              <li className="fwd-empty">
                <Trans>No channels match that.</Trans>
              </li>
            ) : (
              shownChannels.map((channel) => {
                const current = channel.id === message.channelId;
                return (
                  <li key={channel.id}>
                    <button
                      type="button"
                      className={cx('fwd-row', current && 'fwd-row--current')}
                      disabled={current || (sending !== null && sending !== channel.id)}
                      aria-busy={sending === channel.id || undefined}
                      onClick={() => void pick(channel)}
                    >
                      <Hash size={16} aria-hidden="true" />
                      <span className="fwd-name">{channel.name}</span>
                      {current ? (
                        <span className="fwd-tag">
                          <Trans>CURRENT</Trans>
                        </span>
                      ) : null}
                      {sending === channel.id ? <Loader2 size={16} className="fwd-spin" aria-hidden="true" /> : null}
                    </button>
                  </li>
                );
              })
            )}
          </ul>
        ) : (
          <ul className="fwd-list" aria-label={t`Servers`}>
            {shownServers.length === 0 ? (
              <li className="fwd-empty">
                <Trans>No servers match that.</Trans>
              </li>
            ) : (
              shownServers.map((server) => {
                const loaded = store.serverChannels[server.id];
                const textCount = loaded ? textChannelsOf(loaded as readonly Channel[]).length : null;
                return (
                  <li key={server.id}>
                    <button type="button" className="fwd-row" onClick={() => openServer(server.id)}>
                      <ServerIcon server={server} size="sm" aria-hidden />
                      <span className="fwd-name">{server.name}</span>
                      {textCount !== null ? (
                        <span className="fwd-count">
                          <Plural value={textCount} one="# channel" other="# channels" />
                        </span>
                      ) : null}
                      <ChevronRight size={16} aria-hidden="true" />
                    </button>
                  </li>
                );
              })
            )}
          </ul>
        )}
      </div>
    </Modal>
  );
}
