// The games an OAuth2 app publishes for the game lounge: listed, added,
// edited and deleted, each checked before it is sent.
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { clampPlayers, deleteAppGame, gameProblem, listAppGames, saveAppGame, type AppGameDraft, type OAuth2Client } from '../../core/oauth2/index.ts';
import { buttonDanger, buttonPrimary, buttonSecondary, fieldError, fieldHint, fieldLabel, Modal, showConfirm, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';

const NEW_GAME: AppGameDraft = { name: '', category: '', shortDescription: '', embedUrl: '', iconUrl: '', coverUrl: '', minPlayers: 2, maxPlayers: 2, supportsSpectators: false };

export function GameForm({ initial, onSave, onCancel }: { initial: AppGameDraft; onSave: (game: AppGameDraft) => Promise<void>; onCancel: () => void }) {
  const { t: tr } = useLingui();
  const [game, setGame] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const badPlayers = game.minPlayers > game.maxPlayers;
  const save = async () => {
    const problem = gameProblem(game);
    if (problem) {
      setError(
        problem === 'name'
          ? t`Add a game name`
          : problem === 'embed'
            ? t`Add the game's embed URL`
            : problem === 'https'
              ? t`URLs must start with https://`
              : t`Min players can't be more than max players`,
      );
      return;
    }
    await onSave(game);
  };
  const input = (key: 'name' | 'category' | 'shortDescription' | 'embedUrl' | 'iconUrl' | 'coverUrl', label: string, placeholder = '', hint?: string) => (
    <label className="bt-stack" style={{ gap: 4 }}>
      <span className={fieldLabel}>{label}</span>
      <input className={textField} value={game[key]} placeholder={placeholder} onChange={(event) => setGame({ ...game, [key]: event.target.value })} />
      {hint ? <span className={fieldHint}>{hint}</span> : null}
    </label>
  );
  const players = (key: 'minPlayers' | 'maxPlayers', label: string) => (
    <label className="bt-stack" style={{ gap: 4 }}>
      <span className={fieldLabel}>{label}</span>
      <input className={textField} type="number" min={1} max={16} value={game[key]} onChange={(event) => setGame({ ...game, [key]: clampPlayers(Number(event.target.value)) })} />
    </label>
  );
  return (
    <div className="bt-stack" data-testid="game-form">
      <h3>{initial.id ? <Trans>Edit game</Trans> : <Trans>Add game</Trans>}</h3>
      {input('name', tr`Name`)}
      {input('category', tr`Category`, tr`Board`)}
      {input('shortDescription', tr`Short description`, tr`Classic three-in-a-row.`)}
      {input('embedUrl', tr`Embed URL`, '', tr`Must be https. This is what the lounge loads.`)}
      {input('iconUrl', tr`Icon URL`)}
      {input('coverUrl', tr`Cover URL`)}
      <div className="bt-row">
        {players('minPlayers', tr`Min players`)}
        {players('maxPlayers', tr`Max players`)}
      </div>
      {badPlayers ? (
        <span className={fieldError}>
          <Trans>Min players can't be more than max players.</Trans>
        </span>
      ) : null}
      <label className="bt-perm">
        <input type="checkbox" checked={game.supportsSpectators} onChange={(event) => setGame({ ...game, supportsSpectators: event.target.checked })} />
        <span>
          <Trans>Supports spectators</Trans> <span className="bt-muted">{tr`Others can watch the game live.`}</span>
        </span>
      </label>
      {error ? (
        <p className="bt-banner" role="alert">
          {error}
        </p>
      ) : null}
      <div className="bt-row">
        <button type="button" className={buttonSecondary} onClick={onCancel}>
          <Trans>Cancel</Trans>
        </button>
        <button type="button" className={buttonPrimary} disabled={badPlayers} onClick={() => void save()}>
          <Trans>Save</Trans>
        </button>
      </div>
    </div>
  );
}

export function GameSettingsDialog({ client, onClose }: { client: OAuth2Client; onClose: () => void }) {
  const { t: tr } = useLingui();
  const [games, setGames] = useState<AppGameDraft[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [editing, setEditing] = useState<AppGameDraft | null>(null);
  const [reload, setReload] = useState(0);

  useEffect(() => {
    let alive = true;
    listAppGames(client.id)
      .then((list) => alive && setGames(list))
      .catch(() => alive && setFailed(true));
    return () => {
      alive = false;
    };
  }, [client.id, reload]);

  const save = async (game: AppGameDraft) => {
    try {
      await saveAppGame(client.id, game);
      showSuccessToast(t`Game saved`);
      setEditing(null);
      setReload((n) => n + 1);
    } catch {
      showErrorToast(t`Couldn't save the game`);
    }
  };

  const remove = async (game: AppGameDraft) => {
    const name = game.name;
    const answer = await showConfirm(t`Delete game`, t`${name} can no longer be launched. Existing leaderboards stay.`, t`Delete game`);
    if (!answer.isConfirmed || !game.id) return;
    try {
      await deleteAppGame(game.id);
      showSuccessToast(t`Game deleted`);
      setReload((n) => n + 1);
    } catch {
      showErrorToast(t`Couldn't delete the game`);
    }
  };

  return (
    <Modal isOpen onClose={onClose} title={tr`Games`} size="md">
      {editing ? (
        <GameForm initial={editing} onSave={save} onCancel={() => setEditing(null)} />
      ) : (
        <div className="bt-stack">
          {failed ? (
            <p className="bt-banner" role="alert">
              <Trans>Couldn't load games</Trans>
            </p>
          ) : games === null ? (
            <p aria-busy="true">…</p>
          ) : games.length === 0 ? (
            <div>
              <strong>
                <Trans>No games yet.</Trans>
              </strong>
              <p className="bt-muted">
                <Trans>Publish one and it can be launched from a game lounge.</Trans>
              </p>
            </div>
          ) : (
            games.map((game) => {
              const name = game.name || tr`Untitled game`;
              const count = game.minPlayers === game.maxPlayers ? (game.minPlayers === 1 ? tr`1 player` : tr`${game.minPlayers} players`) : tr`${game.minPlayers}–${game.maxPlayers} players`;
              return (
                <div key={game.id} className="bt-card">
                  {game.iconUrl ? <img src={game.iconUrl} alt="" width={32} height={32} /> : null}
                  <div className="bt-grow">
                    <strong>{name}</strong>
                    <div className="bt-muted">
                      {count}
                      {game.category ? ` · ${game.category}` : null}
                    </div>
                  </div>
                  <button type="button" className={buttonSecondary} aria-label={tr`Edit ${name}`} onClick={() => setEditing(game)}>
                    <Trans>Edit</Trans>
                  </button>
                  <button type="button" className={buttonDanger} aria-label={tr`Delete ${name}`} onClick={() => void remove(game)}>
                    <Trans>Delete</Trans>
                  </button>
                </div>
              );
            })
          )}
          <div className="bt-row">
            <button type="button" className={buttonPrimary} onClick={() => setEditing({ ...NEW_GAME })}>
              <Trans>Publish a game</Trans>
            </button>
            <button type="button" className={buttonSecondary} onClick={onClose}>
              <Trans>Done</Trans>
            </button>
          </div>
        </div>
      )}
    </Modal>
  );
}
