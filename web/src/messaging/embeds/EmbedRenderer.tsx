// Cards under a message: link previews and media (rich, image, video, GIF, audio, link and article
// cards) and the cards of in-app games, the game lounge, play invites and match recaps. Links are
// made only from http(s) addresses; media load from the proxy address first.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Check, Gamepad2, Play, Trophy } from 'lucide-react';
import { Trans, useLingui } from '@lingui/react/macro';
import { t } from '@lingui/core/macro';
import { useSnapshot } from 'valtio';
import { gameArtUrl, startGameSession, togglePlayInvite, type GameSession } from '../../core/embeds/index.ts';
import { presenceState } from '../../core/presence.ts';
import type { Embed } from '../../core/records/index.ts';
import { IS_WEB, invoke } from '../../shell/desktop.ts';
import { navigateTo } from '../../shell/navigation.ts';
import { buttonPrimary, buttonSecondary, cx, nameHue, showErrorToast } from '../../shell/ui/index.ts';
import { AudioPlayer } from '../attachments/Attachments.tsx';
import { MessageContent } from '../markdown/MessageContent.tsx';
import {
  cardKind,
  elapsedParts,
  fileNameOf,
  fitSize,
  hostOf,
  isEmbeddableVideo,
  isGifPath,
  mediaSize,
  mediaSource,
  mediaSources,
  playInviteStatus,
  safeHttpUrl,
  validAppId,
  validSteamAppId,
  withAutoplay,
} from './embedRules.ts';
import { PlayInviteModal } from './PlayInviteModal.tsx';
import './embeds.css';

type Json = Record<string, unknown>;
const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() ? value : null);
const record = (value: unknown): Json | null => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : null);

export interface EmbedContext {
  /** The signed-in user's id. */
  userId: string | null;
  /** The other user of a direct message. */
  dmOtherUserId?: string | null;
}

/** A picture trying its sources in turn; gone when all fail. */
function FallbackImage({ sources, alt, className, style, onClick }: { sources: string[]; alt: string; className?: string; style?: React.CSSProperties; onClick?: () => void }) {
  const [index, setIndex] = useState(0);
  if (index >= sources.length) return null;
  return <img src={sources[index]} alt={alt} className={className} style={style} loading="lazy" decoding="async" onError={() => setIndex((n) => n + 1)} onClick={onClick} />;
}

function Linked({ url, children, className }: { url: unknown; children: ReactNode; className?: string }) {
  const safe = safeHttpUrl(url);
  if (!safe) return <span className={className}>{children}</span>;
  return (
    <a href={safe} target="_blank" rel="noopener noreferrer" className={className}>
      {children}
    </a>
  );
}

function providerLine(embed: Embed): { name: string | null; url: string | null } {
  const provider = record(embed.provider);
  return { name: text(provider?.name) ?? hostOf(embed.url), url: safeHttpUrl(provider?.url) };
}

// --- rich -------------------------------------------------------------------------------------

function RichCard({ embed }: { embed: Embed }) {
  const { t: tr } = useLingui();
  const provider = providerLine(embed);
  const author = record(embed.author);
  const footer = record(embed.footer);
  const fields = Array.isArray(embed.fields) ? (embed.fields.map(record).filter(Boolean) as Json[]) : [];
  const linkLike = Boolean(safeHttpUrl(embed.url) && provider.name);
  const imageSources = mediaSources(embed.image);
  const imageFit = fitSize(mediaSize(embed.image).width, mediaSize(embed.image).height, 432, 300);
  const thumbnail = mediaSource(embed.thumbnail);
  const video = mediaSource(embed.video);
  const stamp = text(embed.timestamp) ? new Date(embed.timestamp as string) : null;
  const colour = typeof embed.color === 'number' ? `#${embed.color.toString(16).padStart(6, '0')}` : text(embed.color);
  return (
    <div className="emb-card emb-rich" data-testid="embed" data-embed-kind="rich" style={colour ? { borderLeftColor: colour } : undefined}>
      <div className="emb-rich-main">
        {provider.name ? (
          <div className="emb-provider">
            <Linked url={provider.url}>{provider.name}</Linked>
          </div>
        ) : null}
        {author && text(author.name) ? (
          <div className="emb-author">
            <FallbackImage sources={[safeHttpUrl(author.proxy_icon_url), safeHttpUrl(author.icon_url)].filter((x): x is string => Boolean(x))} alt="" className="emb-author-icon" />
            <Linked url={author.url}>{text(author.name)}</Linked>
          </div>
        ) : null}
        {text(embed.title) ? (
          <div className="emb-title">
            <Linked url={embed.url}>
              <MessageContent content={embed.title as string} surface="inline" />
            </Linked>
          </div>
        ) : safeHttpUrl(embed.url) ? (
          <div className="emb-title emb-two-lines">
            <Linked url={embed.url}>{embed.url}</Linked>
          </div>
        ) : null}
        {text(embed.description) ? (
          <div className="emb-description">
            <MessageContent content={embed.description as string} surface="embed" />
          </div>
        ) : null}
        {fields.length > 0 ? (
          <div className={cx('emb-fields', fields.some((field) => field.inline) && 'emb-fields-inline')}>
            {fields.map((field, index) => (
              <div key={index} className="emb-field">
                <div className="emb-field-name">
                  <MessageContent content={String(field.name ?? '')} surface="inline" />
                </div>
                <div className="emb-field-value">
                  <MessageContent content={String(field.value ?? '')} surface="embed" />
                </div>
              </div>
            ))}
          </div>
        ) : null}
        {imageSources.length > 0 ? (
          linkLike ? (
            <FallbackImage sources={imageSources} alt={text(embed.title) ?? tr`Image`} className="emb-cover" />
          ) : (
            <FallbackImage sources={imageSources} alt={text(embed.title) ?? tr`Image`} className="emb-image" style={imageFit ?? undefined} />
          )
        ) : null}
        {video ? <video className="emb-rich-video" src={video} controls preload="metadata" /> : null}
        {footer && (text(footer.text) || stamp) ? (
          <div className="emb-footer">
            <FallbackImage sources={[safeHttpUrl(footer.proxy_icon_url), safeHttpUrl(footer.icon_url)].filter((x): x is string => Boolean(x))} alt="" className="emb-footer-icon" />
            {text(footer.text)}
            {stamp && !Number.isNaN(stamp.getTime()) ? ` · ${stamp.toLocaleDateString()}` : null}
          </div>
        ) : null}
      </div>
      {thumbnail && imageSources.length === 0 ? <FallbackImage sources={mediaSources(embed.thumbnail)} alt="" className="emb-thumb" /> : null}
    </div>
  );
}

// --- media ------------------------------------------------------------------------------------

function ImageCard({ embed }: { embed: Embed }) {
  const { t: tr } = useLingui();
  const [large, setLarge] = useState(false);
  const media = embed.image ?? embed.thumbnail;
  const sources = mediaSources(media);
  if (sources.length === 0 && safeHttpUrl(embed.url)) sources.push(safeHttpUrl(embed.url)!);
  const size = mediaSize(media);
  const fit = fitSize(size.width, size.height, 432, large ? 600 : 300);
  return (
    <div className="emb-media" data-testid="embed" data-embed-kind="image">
      <FallbackImage sources={sources} alt={text(embed.title) ?? tr`Image`} className="emb-image" style={fit ?? { maxWidth: 432, maxHeight: large ? 600 : 300 }} onClick={() => setLarge((value) => !value)} />
    </div>
  );
}

function VideoCard({ embed }: { embed: Embed }) {
  const { t: tr } = useLingui();
  const [playing, setPlaying] = useState(false);
  const video = record(embed.video);
  const videoUrl = mediaSource(video);
  const thumbnail = mediaSource(embed.thumbnail) ?? mediaSource(embed.image);
  const fit = fitSize(video?.width, video?.height, 432, 300) ?? { width: 432, height: 242 };
  const provider = providerLine(embed);
  const title = text(embed.title);
  let player: ReactNode;
  if (videoUrl && isEmbeddableVideo(videoUrl)) {
    player = playing ? (
      <iframe
        className="emb-frame"
        style={fit}
        src={withAutoplay(videoUrl)}
        title={title ?? tr`Video`}
        allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; fullscreen"
        sandbox="allow-forms allow-modals allow-popups allow-popups-to-escape-sandbox allow-same-origin allow-scripts"
        allowFullScreen
      />
    ) : (
      <button type="button" className="emb-video-poster" style={fit} aria-label={tr`Play video`} onClick={() => setPlaying(true)}>
        {thumbnail ? <img src={thumbnail} alt={title ?? tr`Video thumbnail`} /> : null}
        <span className="emb-play">
          <Play size={24} aria-hidden="true" />
        </span>
      </button>
    );
  } else if (videoUrl) {
    player = <video className="emb-video" style={fit} src={videoUrl} poster={thumbnail ?? undefined} controls preload="metadata" />;
  } else if (thumbnail) {
    player = (
      <Linked url={embed.url}>
        <img className="emb-image" src={thumbnail} alt={title ?? tr`Video thumbnail`} style={fit} />
      </Linked>
    );
  }
  return (
    <div className="emb-card emb-video-card" data-testid="embed" data-embed-kind="video">
      {provider.name ? <div className="emb-provider">{provider.name}</div> : null}
      <div className="emb-title">
        <Linked url={embed.url}>{title ?? text(embed.url) ?? ''}</Linked>
      </div>
      {player}
      {safeHttpUrl(embed.url) ? <div className="emb-muted">{safeHttpUrl(embed.url)}</div> : null}
    </div>
  );
}

function GifCard({ embed }: { embed: Embed }) {
  const { t: tr } = useLingui();
  const element = useRef<HTMLVideoElement>(null);
  const media = embed.video ?? embed.thumbnail ?? embed.image;
  const sources = mediaSources(media);
  const source = sources[0] ?? safeHttpUrl(embed.url);
  const size = mediaSize(media);
  const fit = fitSize(size.width, size.height, 432, 300) ?? undefined;
  const poster = embed.video && embed.thumbnail ? mediaSource(embed.thumbnail) : null;
  const isImage = isGifPath(source);
  useEffect(() => {
    const video = element.current;
    if (!video || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      ([entry]) => {
        if (entry?.isIntersecting) void video.play().catch(() => {});
        else video.pause();
      },
      { rootMargin: '200px' },
    );
    observer.observe(video);
    return () => observer.disconnect();
  }, [source]);
  if (!source) return null;
  return (
    <div className="emb-media" data-testid="embed" data-embed-kind="gifv">
      {isImage ? (
        <img className="emb-image" src={source} alt={text(embed.title) ?? tr`GIF`} style={fit} loading="lazy" />
      ) : (
        <video ref={element} className="emb-image" src={source} poster={poster ?? undefined} muted loop playsInline preload="none" style={fit} />
      )}
    </div>
  );
}

function AudioCard({ embed }: { embed: Embed }) {
  const source = mediaSource(embed.audio) ?? safeHttpUrl(embed.url);
  if (!source) return null;
  const name = fileNameOf(embed.url ?? source) ?? t`audio`;
  return (
    <div className="emb-media" data-testid="embed" data-embed-kind="audio">
      <AudioPlayer url={source} name={name} link={safeHttpUrl(embed.url)} />
    </div>
  );
}

function LinkCard({ embed }: { embed: Embed }) {
  const provider = providerLine(embed);
  const image = mediaSources(embed.image);
  const thumbnail = mediaSources(embed.thumbnail);
  const title = text(embed.title);
  return (
    <div className="emb-card emb-link" data-testid="embed" data-embed-kind="link">
      <div className="emb-rich-main">
        {provider.name ? <div className="emb-provider">{provider.name}</div> : null}
        <div className="emb-title">
          <Linked url={embed.url}>{title ?? text(embed.url) ?? ''}</Linked>
        </div>
        {text(embed.description) ? <div className="emb-description emb-two-lines">{embed.description as string}</div> : null}
        {image.length > 0 ? (
          <Linked url={embed.url}>
            <FallbackImage sources={image} alt="" className="emb-cover" />
          </Linked>
        ) : null}
      </div>
      {image.length === 0 && thumbnail.length > 0 ? (
        <Linked url={embed.url}>
          <FallbackImage sources={thumbnail} alt="" className="emb-thumb" />
        </Linked>
      ) : null}
    </div>
  );
}

// --- games ------------------------------------------------------------------------------------

function initialsOf(name: string): string {
  return (
    name
      .split(/\s+/)
      .filter(Boolean)
      .slice(0, 2)
      .map((part) => part[0]!.toUpperCase())
      .join('') || '?'
  );
}

function PlayerAvatar({ player, size = 24 }: { player: Json; size?: number }) {
  const name = text(player.name) ?? '?';
  const avatar = safeHttpUrl(player.avatarUrl);
  if (avatar) return <img className="emb-avatar" src={avatar} alt={name} width={size} height={size} />;
  return (
    <span className="emb-avatar emb-initials" style={{ width: size, height: size, background: `hsl(${nameHue(name)} 45% 40%)` }} title={name}>
      {initialsOf(name)}
    </span>
  );
}

function GameIcon({ embed }: { embed: Embed }) {
  const icon = safeHttpUrl(embed.iconUrl);
  return icon ? <img className="emb-game-icon" src={icon} alt="" /> : <Gamepad2 className="emb-game-icon" size={20} aria-hidden="true" />;
}

async function launchSteam(steamAppId: string, gameName: string, silent: boolean): Promise<void> {
  try {
    await invoke('launch_steam_app', { steamAppId });
  } catch {
    if (!silent) showErrorToast(t`Couldn't start ${gameName} through Steam.`);
  }
}

function GameInviteCard({ embed, context }: { embed: Embed; context: EmbedContext }) {
  const [session, setSession] = useState<GameSession | null>(null);
  const mine = context.userId !== null && embed.inviterId === context.userId;
  const gameName = text(embed.gameName) ?? t`Game`;
  const inviterName = text(embed.inviterName) ?? t`Someone`;
  const cover = safeHttpUrl(embed.coverUrl);
  const join = async () => {
    try {
      setSession(await startGameSession(String(embed.gameId ?? ''), text(embed.inviterId), false));
    } catch {
      showErrorToast(t`Couldn't join the game`);
    }
  };
  return (
    <div className="emb-card emb-game" data-testid="embed" data-embed-kind="game_invite">
      {cover ? <img className="emb-cover" src={cover} alt="" /> : null}
      <div className="emb-game-head">
        <GameIcon embed={embed} />
        <div>
          <div className="emb-muted">
            <Trans>Game invite</Trans>
          </div>
          <strong>{gameName}</strong>
          <div>{mine ? <Trans>You started a game</Trans> : <Trans>{inviterName} invited you to play</Trans>}</div>
        </div>
        {!mine ? (
          <button type="button" className={buttonPrimary} onClick={() => void join()}>
            <Trans>Join</Trans>
          </button>
        ) : null}
      </div>
      {session ? (
        <PlayInviteModal gameName={gameName} gameId={String(embed.gameId ?? '')} session={session} dmOtherUserId={context.dmOtherUserId ?? text(embed.inviterId)} contextId={null} spectating={false} solo={false} onClose={() => setSession(null)} />
      ) : null}
    </div>
  );
}

function GameResultCard({ embed }: { embed: Embed }) {
  return (
    <div className="emb-card emb-game" data-testid="embed" data-embed-kind="game_result">
      <div className="emb-game-head">
        <GameIcon embed={embed} />
        <strong>{text(embed.gameName) ?? t`Game`}</strong>
      </div>
      {text(embed.text) ? <div>{embed.text as string}</div> : null}
    </div>
  );
}

function GameScoreCard({ embed }: { embed: Embed }) {
  const players = Array.isArray(embed.players) ? (embed.players.map(record).filter(Boolean) as Json[]) : [];
  const winner = record(embed.winner);
  const draw = embed.outcome === 'draw' || !winner;
  return (
    <div className="emb-card emb-game" data-testid="embed" data-embed-kind="game_score">
      <div className="emb-game-head">
        <GameIcon embed={embed} />
        <strong>{text(embed.gameName) ?? t`Game`}</strong>
      </div>
      {draw ? (
        <div>
          <Trans>It's a draw</Trans>
        </div>
      ) : (
        <div className="emb-winner">
          <PlayerAvatar player={winner!} size={44} />
          <div>
            <div className="emb-muted">
              <Trans>Winner</Trans>
            </div>
            <strong>{text(winner!.name)}</strong>
          </div>
        </div>
      )}
      <div className="emb-muted">
        <Trans>Players</Trans>
      </div>
      <div className="emb-players">
        {players.slice(0, 6).map((player, index) => (
          <PlayerAvatar key={index} player={player} />
        ))}
        <span>{players.map((player) => text(player.name) ?? '').join(', ')}</span>
      </div>
    </div>
  );
}

const LOUNGE_PATH = /^\/servers\/[^/]+\/channels\/[^/]+$/;

function LoungeInviteCard({ embed }: { embed: Embed }) {
  const path = typeof embed.url === 'string' && LOUNGE_PATH.test(embed.url) ? embed.url : null;
  return (
    <div className="emb-card emb-game" data-testid="embed" data-embed-kind="game_lounge_invite">
      <div className="emb-game-head">
        <Gamepad2 size={20} aria-hidden="true" />
        <div>
          <div className="emb-muted">
            <Trans>Game lounge</Trans>
          </div>
          <strong>#{text(embed.gameName) ?? 'game-lounge'}</strong>
          <div>
            <Trans>Jump in and play together.</Trans>
          </div>
        </div>
        {path ? (
          <button type="button" className={buttonPrimary} onClick={() => navigateTo(path)}>
            <Trans>Join</Trans>
          </button>
        ) : null}
      </div>
    </div>
  );
}


function PlayInviteCard({ embed, messageId, context }: { embed: Embed; messageId: string; context: EmbedContext }) {
  const presences = useSnapshot(presenceState).presenceMap as Record<string, Json | undefined>;
  const inviterId = text(embed.inviterId);
  const presence = inviterId ? presences[inviterId] : null;
  const [now, setNow] = useState(() => Date.now());
  const status = playInviteStatus(embed as Embed & { appId?: unknown }, presence as never, now);
  // A live invite is looked at again every minute (its age and the inviter's game change).
  useEffect(() => {
    if (!status.live) return;
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, [status.live]);
  const joinedList = Array.isArray(embed.joined) ? (embed.joined.map(record).filter(Boolean) as Json[]) : [];
  const mine = context.userId !== null && inviterId === context.userId;
  const inside = joinedList.some((player) => player.id === context.userId);
  // The pressed state shown at once, until the card's own list changes.
  const [pressed, setPressed] = useState<{ value: boolean; base: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const shownInside = pressed && pressed.base === inside ? pressed.value : inside;
  const steamAppId = validSteamAppId(embed.steamAppId);
  const appId = validAppId(embed.appId);
  const gameName = text(embed.gameName) ?? t`a game`;
  const inviterName = text(embed.inviterName) ?? t`Someone`;
  const total = joinedList.length;
  const toggle = async () => {
    const before = shownInside;
    setPressed({ value: !before, base: inside });
    setBusy(true);
    try {
      await togglePlayInvite(messageId);
      if (!before && steamAppId) void launchSteam(steamAppId, gameName, true);
    } catch (error) {
      setPressed(null);
      showErrorToast((error instanceof Error && error.message) || t`Couldn't update the invite.`);
    } finally {
      setBusy(false);
    }
  };
  let statusText: string;
  if (!status.live) statusText = t`Invite ended`;
  else if (status.startedAt === null) statusText = t`Playing now`;
  else {
    const parts = elapsedParts(status.startedAt, now);
    const elapsed = parts.kind === 'just' ? t`just started` : parts.kind === 'minutes' ? t`${parts.mins} min` : t`${parts.h} h ${parts.mins} min`;
    statusText = t`Playing now · ${elapsed}`;
  }
  const [heroFailed, setHeroFailed] = useState(false);
  const hero = steamAppId && !heroFailed ? gameArtUrl('game-art', 'steam', steamAppId, 'hero') : null;
  const compactArt = [
    appId && validAppId(embed.appId) && text(embed.coverHash) ? gameArtUrl('game-art', 'discord', appId, embed.coverHash as string) : null,
    steamAppId ? gameArtUrl('game-art', 'steam', steamAppId, 'header') : null,
    appId && text(embed.iconHash) ? gameArtUrl('game-icon', appId, embed.iconHash as string) : null,
  ].filter((x): x is string => Boolean(x));
  return (
    <div className={cx('emb-card emb-play', !status.live && 'emb-play-ended')} data-testid="embed" data-embed-kind="play_invite">
      {hero ? <img className="emb-play-hero" src={hero} alt="" onError={() => setHeroFailed(true)} /> : null}
      <div className="emb-play-body">
        {!hero && compactArt.length > 0 ? <FallbackImage sources={compactArt} alt="" className="emb-play-art" /> : null}
        <strong className="emb-play-title">{text(embed.gameName) ?? gameName}</strong>
        <div className="emb-play-status" data-testid="play-status">
          {statusText}
        </div>
        <div>
          {mine ? (
            total === 0 ? (
              <Trans>You asked people in. Nobody yet.</Trans>
            ) : (
              <Trans>You asked people in.</Trans>
            )
          ) : status.live ? (
            <Trans>
              <strong>{inviterName}</strong> wants you in.
            </Trans>
          ) : (
            <Trans>
              <strong>{inviterName}</strong> was playing.
            </Trans>
          )}
        </div>
        <div className="emb-players" data-testid="play-players">
          {joinedList.slice(0, 5).map((player, index) => (
            <PlayerAvatar key={index} player={player} />
          ))}
          <span>{total > 5 ? t`+${total - 5} · ${total} in` : t`${total} in`}</span>
        </div>
        <div className="emb-play-buttons">
          {!mine ? (
            <button type="button" className={shownInside ? buttonSecondary : buttonPrimary} aria-pressed={shownInside} disabled={busy} onClick={() => void toggle()}>
              {shownInside ? (
                <>
                  <Check size={14} aria-hidden="true" /> <Trans>You're in</Trans>
                </>
              ) : (
                <Trans>I'm in</Trans>
              )}
            </button>
          ) : null}
          {!IS_WEB && steamAppId && status.live ? (
            <button type="button" className={buttonSecondary} onClick={() => void launchSteam(steamAppId, gameName, false)}>
              <Trans>Launch</Trans>
            </button>
          ) : null}
        </div>
      </div>
    </div>
  );
}

function RecapCard({ embed, context }: { embed: Embed; context: EmbedContext }) {
  const recap = record(embed.recap);
  if (!recap) return null;
  const map = text(recap.mapLabel) ?? '';
  const playerName = text(embed.inviterName) ?? t`Someone`;
  const self = context.userId !== null && embed.inviterId === context.userId;
  const result = recap.result;
  const steamAppId = validSteamAppId(embed.steamAppId);
  const gameName = text(embed.gameName) ?? t`Game`;
  const mode = text(recap.modeLabel) ?? '';
  let headline: ReactNode;
  if (result === 'win') headline = self ? <Trans>You won on <strong>{map}</strong>.</Trans> : <Trans><strong>{playerName}</strong> won on <strong>{map}</strong>.</Trans>;
  else if (result === 'loss') headline = self ? <Trans>You lost on <strong>{map}</strong>.</Trans> : <Trans><strong>{playerName}</strong> lost on <strong>{map}</strong>.</Trans>;
  else if (result === 'tie') headline = self ? <Trans>A draw on <strong>{map}</strong>.</Trans> : <Trans><strong>{playerName}</strong> drew on <strong>{map}</strong>.</Trans>;
  else headline = self ? <Trans>Your match on <strong>{map}</strong>.</Trans> : <Trans><strong>{playerName}</strong>'s match on <strong>{map}</strong>.</Trans>;
  const badge = result === 'win' ? t`Win` : result === 'loss' ? t`Loss` : t`Draw`;
  const mvps = Number(recap.mvps ?? 0);
  return (
    <div className="emb-card emb-game" data-testid="embed" data-embed-kind="game_recap">
      <div className="emb-game-head">
        {steamAppId ? null : <GameIcon embed={embed} />}
        <Trophy size={16} aria-hidden="true" />
        <strong>
          <Trans>Match recap</Trans>
        </strong>
        <span className="emb-badge">{badge}</span>
      </div>
      <div>{headline}</div>
      <div className="emb-stats">
        <span>
          <Trans>K / A / D</Trans> {String(recap.kills ?? 0)} / {String(recap.assists ?? 0)} / {String(recap.deaths ?? 0)}
        </span>
        <span>
          <Trans>Headshots</Trans> {String(recap.headshotPct ?? 0)}%
        </span>
        {mvps > 0 ? (
          <span>
            <Trans>MVPs</Trans> {mvps}
          </span>
        ) : null}
      </div>
      <div className="emb-muted">
        <Trans>
          {gameName} · {mode} · from their game
        </Trans>
      </div>
      {!IS_WEB && steamAppId && !self ? (
        <button type="button" className={buttonSecondary} onClick={() => void launchSteam(steamAppId, gameName, false)}>
          <Trans>Play</Trans>
        </button>
      ) : null}
    </div>
  );
}

// --- the renderer -----------------------------------------------------------------------------

export interface EmbedRendererProps {
  embed: Embed;
  messageId: string;
  context?: EmbedContext;
}

const NO_CONTEXT: EmbedContext = { userId: null };

export function EmbedRenderer({ embed, messageId, context = NO_CONTEXT }: EmbedRendererProps) {
  switch (cardKind(embed)) {
    case 'image':
      return <ImageCard embed={embed} />;
    case 'video':
      return <VideoCard embed={embed} />;
    case 'gifv':
      return <GifCard embed={embed} />;
    case 'audio':
      return <AudioCard embed={embed} />;
    case 'link':
      return <LinkCard embed={embed} />;
    case 'game_invite':
      return <GameInviteCard embed={embed} context={context} />;
    case 'game_result':
      return <GameResultCard embed={embed} />;
    case 'game_score':
      return <GameScoreCard embed={embed} />;
    case 'game_lounge_invite':
      return <LoungeInviteCard embed={embed} />;
    case 'play_invite':
      return <PlayInviteCard embed={embed} messageId={messageId} context={context} />;
    case 'game_recap':
      return <RecapCard embed={embed} context={context} />;
    default:
      return <RichCard embed={embed} />;
  }
}
