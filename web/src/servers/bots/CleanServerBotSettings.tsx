// The server settings' "Bots" tab: the server's bots a page at a time, with
// their configuration dashboard and removal, "Add with token" for bots still
// under review and "Add Bot" for the bot browser. A page left empty (its last
// bot removed) steps back by itself.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { Bot } from 'lucide-react';
import { configureAddress, listServerBots, removeServerBot, SERVER_BOTS_PAGE_SIZE, type ServerBot } from '../../core/bots/index.ts';
import { buttonDanger, buttonPrimary, buttonSecondary, confirmDialog, cx, showErrorToast, showInfoToast, showSuccessToast } from '../../shell/ui/index.ts';
import { BotDevTokenInvite } from './BotDevTokenInvite.tsx';
import './bots.css';

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

/** Opens the bot's dashboard for this server; answers the toast it showed. */
export function openBotConfiguration(bot: Pick<ServerBot, 'dashboardUrl'>, serverId: string): 'none' | 'failed' | 'blocked' | 'opened' {
  if (!bot.dashboardUrl) {
    showInfoToast(t`Bot does not have a configuration dashboard`);
    return 'none';
  }
  const address = configureAddress(bot.dashboardUrl, serverId);
  if (!address) {
    showErrorToast(t`Failed to open bot configuration`);
    return 'failed';
  }
  try {
    // Without opener or referrer the browser answers null even for a window it opened, so only a refusal it throws tells.
    window.open(address, '_blank', 'noopener,noreferrer');
  } catch {
    showErrorToast(t`Popup blocked! Please allow popups for this site and try again.`);
    return 'blocked';
  }
  showInfoToast(t`Opening bot configuration dashboard...`);
  return 'opened';
}

export function CleanServerBotSettings({ serverId, serverName }: { serverId: string; serverName: string }) {
  const navigate = useNavigate();
  const [page, setPage] = useState(1);
  const [result, setResult] = useState<{ key: string; bots: ServerBot[]; total: number; hasMore: boolean } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [reload, setReload] = useState(0);

  const key = `${serverId}|${page}|${reload}`;
  useEffect(() => {
    let alive = true;
    listServerBots(serverId, page)
      .then((answer) => {
        if (!alive) return;
        // A page left empty (its last bot removed) steps back, which loads again.
        if (answer.bots.length === 0 && page > 1) {
          setPage(page - 1);
          return;
        }
        setResult({ key, ...answer });
        setError(null);
      })
      .catch((failure: unknown) => {
        if (!alive) return;
        setError(errorText(failure, t`Failed to load bot data`));
        setResult((old) => ({ key, bots: old?.bots ?? [], total: old?.total ?? 0, hasMore: old?.hasMore ?? false }));
      });
    return () => {
      alive = false;
    };
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps
  const { bots = [], total = 0, hasMore = false } = result ?? {};
  const loading = result?.key !== key;

  const remove = async (bot: ServerBot) => {
    const botName = bot.name;
    const confirmed = await confirmDialog({
      title: t`Remove bot`,
      body: t`${botName} will leave this server and stop responding here. You can add it again later.`,
      confirmLabel: t`Remove bot`,
      cancelLabel: t`Keep it`,
      destructive: true,
    });
    if (!confirmed) return;
    setRemoving(bot.id);
    try {
      await removeServerBot(serverId, bot.id);
      setReload((n) => n + 1);
      showSuccessToast(t`Bot removed from server successfully!`);
    } catch (failure) {
      const message = errorText(failure, t`Failed to remove bot`);
      setError(message);
      showErrorToast(message);
    }
    setRemoving(null);
  };

  const totalPages = Math.ceil(total / SERVER_BOTS_PAGE_SIZE);
  return (
    <div className="bt-stack" data-testid="server-bots">
      <div className="bt-row">
        <div className="bt-grow" />
        <button type="button" className={buttonSecondary} onClick={() => setAdding(true)}>
          <Trans>Add with token</Trans>
        </button>
        <button type="button" className={buttonPrimary} onClick={() => navigate('/bot-discovery', { state: { serverId } })}>
          <Trans>Add Bot</Trans>
        </button>
      </div>
      {error ? (
        <p className="bt-banner" role="alert">
          {error}
        </p>
      ) : null}
      <h3>
        <Trans>Active bots · {total}</Trans>
      </h3>
      {loading ? (
        <div className="bt-muted" aria-busy="true">
          …
        </div>
      ) : bots.length === 0 ? (
        <div>
          <strong>
            <Trans>No bots in this server</Trans>
          </strong>
          <p className="bt-muted">
            <Trans>Add a bot to extend your server's functionality</Trans>
          </p>
        </div>
      ) : (
        bots.map((bot) => (
          <div key={bot.id} className="bt-card" data-testid="server-bot">
            {bot.avatar ? <img src={bot.avatar} alt="" width={40} height={40} style={{ borderRadius: '50%' }} /> : <Bot size={40} aria-hidden="true" />}
            <div className="bt-grow">
              <div className="bt-row">
                <strong>{bot.name}</strong>
                <span className={cx('bt-dot', bot.isOnline && 'bt-dot--on')} aria-hidden="true" />
                <span className="bt-muted">{bot.isOnline ? <Trans>Online</Trans> : <Trans>Offline</Trans>}</span>
              </div>
              <p className="bt-muted">{bot.description || <Trans>No description</Trans>}</p>
            </div>
            {bot.dashboardUrl ? (
              <button type="button" className={buttonSecondary} disabled={removing !== null} onClick={() => openBotConfiguration(bot, serverId)}>
                <Trans>Configure</Trans>
              </button>
            ) : null}
            <button type="button" className={buttonDanger} disabled={removing !== null} onClick={() => void remove(bot)}>
              <Trans>Remove</Trans>
            </button>
          </div>
        ))
      )}
      {total > SERVER_BOTS_PAGE_SIZE ? (
        <div className="bt-row">
          <button type="button" className={buttonSecondary} disabled={page <= 1 || loading} onClick={() => setPage(page - 1)}>
            <Trans>Previous</Trans>
          </button>
          <span>
            <Trans>
              Page {page} of {totalPages}
            </Trans>
          </span>
          <button type="button" className={buttonSecondary} disabled={!hasMore || loading} onClick={() => setPage(page + 1)}>
            <Trans>Next</Trans>
          </button>
        </div>
      ) : null}
      {adding ? (
        <BotDevTokenInvite
          serverId={serverId}
          serverName={serverName}
          onClose={() => setAdding(false)}
          onInvited={() => {
            setAdding(false);
            setReload((n) => n + 1);
          }}
        />
      ) : null}
    </div>
  );
}
