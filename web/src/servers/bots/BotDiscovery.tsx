// The bot browser ("/bot-discovery"): official and community bots, searchable
// and paged, each with its details; arriving with a server id in the
// navigation state, a bot is added to that server through the consent dialog.
import { useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { t } from '@lingui/core/macro';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { botService, DISCOVERY_PAGE_SIZE, webLink, type DiscoveredBot } from '../../core/bots/index.ts';
import { getServerById } from '../../core/servers/index.ts';
import { buttonPrimary, buttonSecondary, chip, Modal, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { AppTile } from './AppTile.tsx';
import { BotInviteConsent } from './BotInviteConsent.tsx';
import { DiscoveryPage, DiscoveryPager, DiscoveryResults, DiscoverySearch, useDelayedSearch } from './DiscoveryPage.tsx';
import './bots.css';

export const BOT_SEARCH_DELAY_MS = 350;
type Kind = 'official' | 'community' | '';

export default function BotDiscovery() {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const location = useLocation();
  const serverId = (location.state as { serverId?: string } | null)?.serverId ?? '';
  const [serverName, setServerName] = useState<string | null>(null);
  const [kind, setKind] = useState<Kind>('official');
  const [page, setPage] = useState(1);
  const searching = useDelayedSearch(BOT_SEARCH_DELAY_MS, () => setPage(1));
  const { search } = searching;
  const [retry, setRetry] = useState(0);
  const [result, setResult] = useState<{ key: string; bots: DiscoveredBot[]; total: number; failed: boolean } | null>(null);
  const [details, setDetails] = useState<DiscoveredBot | null>(null);
  const [consent, setConsent] = useState<DiscoveredBot | null>(null);
  const [inviting, setInviting] = useState(false);

  useEffect(() => {
    if (!serverId) return;
    getServerById(serverId)
      .then((server) => setServerName(server?.name ?? null))
      .catch(() => setServerName(null));
  }, [serverId]);

  const key = `${page}|${search}|${kind}|${retry}`;
  useEffect(() => {
    let current = true;
    botService
      .discoverBots(page, DISCOVERY_PAGE_SIZE, search, kind)
      .then((answer) => current && setResult({ key, ...answer, failed: false }))
      .catch(() => current && setResult((old) => ({ key, bots: old?.bots ?? [], total: old?.total ?? 0, failed: true })));
    return () => {
      current = false;
    };
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps
  // A newer filter or page shows the placeholders until its own answer arrives.
  const state = { bots: result?.bots ?? [], total: result?.total ?? 0, loading: result?.key !== key, failed: result?.key === key && result.failed };

  const invite = async (bot: DiscoveredBot, permissions: number) => {
    setInviting(true);
    try {
      await botService.inviteBot(bot.id, serverId, permissions);
      const name = bot.name || t`Bot`;
      showSuccessToast(t`${name} was added to the server`);
      setConsent(null);
      navigate(-1);
    } catch (error) {
      showErrorToast(error instanceof Error && error.message ? error.message : t`Couldn't add this bot. Try again.`);
    }
    setInviting(false);
  };

  const totalPages = Math.max(1, Math.ceil(state.total / DISCOVERY_PAGE_SIZE));
  const kinds: [Kind, string][] = [
    ['official', tr`Official`],
    ['community', tr`Community`],
    ['', tr`All`],
  ];
  const rating = (bot: DiscoveredBot) => (bot.stats?.rating > 0 ? `${bot.stats.rating.toFixed(1)} (${bot.stats.ratingCount})` : null);

  return (
    <DiscoveryPage
      testId="bot-discovery"
      title={serverId ? <Trans>Add a bot to your server</Trans> : <Trans>Bots</Trans>}
      intro={
        serverId ? (
          <Trans>Pick one to see what it does and what it will be allowed to do.</Trans>
        ) : (
          <Trans>Bots run games, moderate, play music and more. Official ones are built by the Velmor team.</Trans>
        )
      }
    >
      <div className="bt-row bt-row--wrap">
        <div role="tablist" aria-label={tr`Bot type`} className="bt-row">
          {kinds.map(([value, label]) => (
            <button
              key={value || 'all'}
              type="button"
              role="tab"
              aria-selected={kind === value}
              className={kind === value ? buttonPrimary : buttonSecondary}
              onClick={() => {
                setKind(value);
                setPage(1);
              }}
            >
              {label}
            </button>
          ))}
        </div>
        <DiscoverySearch search={searching} label={tr`Search bots`} />
      </div>
      <DiscoveryResults
        error={state.failed ? <Trans>Couldn't load bots. Check your connection and try again.</Trans> : null}
        loading={state.loading}
        onRetry={() => setRetry((n) => n + 1)}
        empty={
          state.bots.length === 0 ? (
            <>
              <strong>
                <Trans>No bots found</Trans>
              </strong>
              <p className="bt-muted">{search ? <Trans>Nothing matches "{search}".</Trans> : <Trans>There are no bots here yet.</Trans>}</p>
            </>
          ) : null
        }
      >
        {state.bots.map((bot) => (
          <div key={bot.id} className="bt-card" data-testid="discovered-bot">
            <AppTile id={bot.id} name={bot.name} image={bot.avatar} size={48} />
            <div className="bt-grow bt-stack" style={{ gap: 4 }}>
              <div className="bt-row">
                <button type="button" className="au-link" onClick={() => setDetails(bot)}>
                  <strong>{bot.name}</strong>
                </button>
                {bot.official ? (
                  <span className={chip} title={tr`Built and maintained by the Velmor team`}>
                    <Trans>Official</Trans>
                  </span>
                ) : null}
              </div>
              <span className="bt-muted">
                <Plural value={bot.serverCount} one="In # server" other="In # servers" />
                {rating(bot) ? ` · ${rating(bot)}` : null}
              </span>
              <p>{bot.description || <Trans>No description yet.</Trans>}</p>
              <div className="bt-row">
                {bot.tags.slice(0, 3).map((tag) => (
                  <span key={tag} className={chip}>
                    {tag}
                  </span>
                ))}
              </div>
            </div>
            {serverId ? (
              <button type="button" className={buttonPrimary} disabled={inviting} onClick={() => setConsent(bot)}>
                <Trans>Add</Trans>
              </button>
            ) : (
              <span className="bt-muted">
                <Trans>View</Trans>
              </span>
            )}
          </div>
        ))}
      </DiscoveryResults>
      <DiscoveryPager page={page} totalPages={totalPages} onPage={setPage} />
      {details ? (
        <Modal
          isOpen
          onClose={() => setDetails(null)}
          dismissable={!inviting}
          title={details.name}
          footer={
            serverId ? (
              <>
                <button type="button" className={buttonSecondary} onClick={() => setDetails(null)}>
                  <Trans>Cancel</Trans>
                </button>
                <button
                  type="button"
                  className={buttonPrimary}
                  onClick={() => {
                    setConsent(details);
                    setDetails(null);
                  }}
                >
                  <Trans>Add to server</Trans>
                </button>
              </>
            ) : undefined
          }
        >
          <div className="bt-stack">
            <div className="bt-row">
              <AppTile id={details.id} name={details.name} image={details.avatar} size={64} />
              <div>
                <strong>{details.name}</strong> <span className="bt-chip">Bot</span>
                <div className="bt-muted">
                  <Plural value={details.serverCount} one="In # server" other="In # servers" />
                  {details.stats?.rating > 0 ? (
                    <>
                      {' · '}
                      {details.stats.rating.toFixed(1)} <Plural value={details.stats.ratingCount} one="(# rating)" other="(# ratings)" />
                    </>
                  ) : null}
                </div>
                {details.official ? (
                  <span className={chip}>
                    <Trans>Official</Trans>
                  </span>
                ) : null}
              </div>
            </div>
            <p>{details.description}</p>
            <div className="bt-row bt-row--wrap">
              {details.tags.map((tag) => (
                <span key={tag} className={chip}>
                  {tag}
                </span>
              ))}
            </div>
            <div className="bt-row">
              {webLink(details.website) ? (
                <a href={webLink(details.website)!} target="_blank" rel="noopener noreferrer">
                  <Trans>Website</Trans>
                </a>
              ) : null}
              {webLink(details.supportServer) ? (
                <a href={webLink(details.supportServer)!} target="_blank" rel="noopener noreferrer">
                  <Trans>Support server</Trans>
                </a>
              ) : null}
            </div>
          </div>
        </Modal>
      ) : null}
      {consent ? (
        <BotInviteConsent
          bot={{ id: consent.id, name: consent.name || tr`Bot`, avatar: consent.avatar, requestedPermissions: consent.requestedPermissions ?? 0 }}
          serverName={serverName}
          busy={inviting}
          onAuthorize={(permissions) => void invite(consent, permissions)}
          onCancel={() => setConsent(null)}
        />
      ) : null}
    </DiscoveryPage>
  );
}
