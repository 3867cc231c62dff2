// The in-app game dialog: the game in a sandboxed frame, rematches asked for by the game's own
// frame or announced by the other player, and the leaderboard. A game address that is not http(s)
// or shares the app's origin is not framed: with scripts and the same origin it could lift its
// own sandbox and read the user's session.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { t } from '@lingui/core/macro';
import { fetchLeaderboard, startGameSession, type GameSession, type LeaderboardEntry } from '../../core/embeds/index.ts';
import { buttonPrimary, buttonSecondary, cx, Modal, nameHue, showErrorToast } from '../../shell/ui/index.ts';

export interface PlayInviteModalProps {
  gameName: string;
  gameId: string;
  session: GameSession;
  dmOtherUserId: string | null;
  contextId: string | null;
  spectating: boolean;
  solo: boolean;
  onClose: () => void;
}

/** The origin a game may be framed from, or null when it must not be framed. */
export function frameableGameOrigin(gameUrl: unknown, appOrigin: string): string | null {
  if (typeof gameUrl !== 'string' || !gameUrl) return null;
  try {
    const url = new URL(gameUrl);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    if (url.origin === appOrigin) return null;
    return url.origin;
  } catch {
    return null;
  }
}

/** Whether a window message comes from the game's frame: its window and its origin. */
export function isFromGameFrame(event: Pick<MessageEvent, 'source' | 'origin'>, frame: Window | null | undefined, gameOrigin: string | null): boolean {
  return Boolean(frame) && gameOrigin !== null && event.source === frame && event.origin === gameOrigin;
}

function themeMode(): string {
  return document.documentElement.classList.contains('light') || document.documentElement.dataset.theme === 'light' ? 'light' : 'dark';
}

function frameAddress(session: GameSession, rematch: boolean): string {
  const parts = [`launch=${encodeURIComponent(String(session.launchToken ?? ''))}`, `match=${encodeURIComponent(String(session.matchId ?? ''))}`];
  if (rematch) parts.push('rematch=1');
  parts.push(`theme=${themeMode()}`);
  return `${session.gameUrl}#${parts.join('&')}`;
}

function Leaderboard({ gameId, contextId, dmOtherUserId }: { gameId: string; contextId: string | null; dmOtherUserId: string | null }) {
  const { t: tr } = useLingui();
  const local = contextId ? 'lounge' : dmOtherUserId ? 'chat' : null;
  const [scope, setScope] = useState<'lounge' | 'chat' | 'global'>(local ?? 'global');
  const choose = (next: 'lounge' | 'chat' | 'global') => {
    if (next === scope) return;
    setScope(next);
    setState((old) => ({ ...old, loading: true, failed: false }));
  };
  const [state, setState] = useState<{ loading: boolean; failed: boolean; rows: LeaderboardEntry[]; sort: string }>({ loading: true, failed: false, rows: [], sort: 'wins' });
  useEffect(() => {
    let alive = true;
    fetchLeaderboard(gameId, scope === 'lounge' ? { context: contextId } : scope === 'chat' ? { dm: dmOtherUserId } : {}).then(
      (answer) => alive && setState({ loading: false, failed: false, rows: answer.leaderboard, sort: answer.sort }),
      () => alive && setState({ loading: false, failed: true, rows: [], sort: 'wins' }),
    );
    return () => {
      alive = false;
    };
  }, [gameId, scope, contextId, dmOtherUserId]);
  return (
    <div className="emb-board">
      <div role="tablist" aria-label={tr`Leaderboard scope`} className="emb-board-tabs">
        {local ? (
          <button type="button" role="tab" aria-selected={scope === local} onClick={() => choose(local)}>
            {local === 'lounge' ? <Trans>This lounge</Trans> : <Trans>This chat</Trans>}
          </button>
        ) : null}
        <button type="button" role="tab" aria-selected={scope === 'global'} onClick={() => choose('global')}>
          <Trans>Global</Trans>
        </button>
      </div>
      {state.loading ? (
        <div role="status">
          <Trans>Loading</Trans>
        </div>
      ) : state.failed ? (
        <div>
          <Trans>Couldn't load the leaderboard.</Trans>
        </div>
      ) : state.rows.length === 0 ? (
        <div>
          <Trans>No scores yet — play a round!</Trans>
        </div>
      ) : (
        <ol className="emb-board-rows">
          {state.rows.map((row, index) => {
            const name = row.displayName || row.username || tr`Player`;
            return (
              <li key={row.userId ?? index}>
                {row.avatarUrl ? (
                  <img className="emb-avatar" src={row.avatarUrl} alt="" width={24} height={24} />
                ) : (
                  <span className="emb-avatar emb-initials" style={{ background: `hsl(${nameHue(name)} 45% 40%)` }}>
                    {name.slice(0, 1).toUpperCase()}
                  </span>
                )}
                <span>{name}</span>
                <span className="emb-muted">{state.sort === 'score' ? tr`Best ${row.best ?? 0}` : tr`${row.wins ?? 0}W · ${row.losses ?? 0}L · ${row.draws ?? 0}D`}</span>
              </li>
            );
          })}
        </ol>
      )}
    </div>
  );
}

export function PlayInviteModal({ gameName, gameId, session: first, dmOtherUserId, contextId, spectating, solo, onClose }: PlayInviteModalProps) {
  const { t: tr } = useLingui();
  const [session, setSession] = useState(first);
  const [board, setBoard] = useState(false);
  const [rematchFrom, setRematchFrom] = useState<string | null>(null);
  const frame = useRef<HTMLIFrameElement>(null);
  const canRematch = Boolean(dmOtherUserId) && !spectating;
  const origin = frameableGameOrigin(session.gameUrl, window.location.origin);

  const rematch = useCallback(async () => {
    try {
      setSession(await startGameSession(gameId, dmOtherUserId, solo));
      setRematchFrom(null);
    } catch {
      showErrorToast(t`Couldn't start a rematch`);
    }
  }, [gameId, dmOtherUserId, solo]);

  useEffect(() => {
    if (!canRematch) return;
    const onMessage = (event: MessageEvent) => {
      if (!isFromGameFrame(event, frame.current?.contentWindow, origin)) return;
      const data = event.data as { type?: unknown } | null;
      if (data && data.type === 'velmor:rematch') void rematch();
    };
    const onInvite = (event: Event) => {
      const detail = (event as CustomEvent<{ gameId?: string; fromId?: string; fromName?: string }>).detail;
      if (detail?.gameId === gameId && detail.fromId === dmOtherUserId) setRematchFrom(detail.fromName || t`Your opponent`);
    };
    window.addEventListener('message', onMessage);
    window.addEventListener('velmor:game-invite', onInvite);
    return () => {
      window.removeEventListener('message', onMessage);
      window.removeEventListener('velmor:game-invite', onInvite);
    };
  }, [canRematch, origin, rematch, gameId, dmOtherUserId]);

  return (
    <Modal
      isOpen
      onClose={onClose}
      size="xl"
      className="emb-game-dialog"
      title={
        <span>
          {gameName}{' '}
          {spectating ? (
            <span className="emb-badge">
              <Trans>SPECTATING</Trans>
            </span>
          ) : null}
        </span>
      }
      headerActions={
        <button type="button" className={buttonSecondary} onClick={() => setBoard((value) => !value)}>
          {board ? <Trans>Back to game</Trans> : <Trans>Leaderboard</Trans>}
        </button>
      }
    >
      {rematchFrom ? (
        <div className="emb-rematch" role="status">
          <Trans>{rematchFrom} wants a rematch</Trans>
          <button type="button" className={buttonPrimary} onClick={() => void rematch()}>
            <Trans>Join</Trans>
          </button>
        </div>
      ) : null}
      {board ? (
        <Leaderboard gameId={gameId} contextId={contextId} dmOtherUserId={dmOtherUserId} />
      ) : origin ? (
        <iframe
          ref={frame}
          key={String(session.matchId ?? '')}
          className={cx('emb-game-frame')}
          title={gameName}
          src={frameAddress(session, canRematch)}
          sandbox="allow-scripts allow-same-origin allow-forms"
          allow="autoplay; fullscreen"
          data-testid="game-frame"
        />
      ) : (
        <div className="emb-game-missing">
          <p>
            <Trans>This game isn't available yet.</Trans>
          </p>
          <button type="button" className={buttonSecondary} onClick={() => setBoard(true)}>
            {tr`View leaderboard`}
          </button>
        </div>
      )}
    </Modal>
  );
}
