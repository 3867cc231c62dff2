// Checks of the developer pages' forms before anything is sent: an OAuth2
// client's redirect URIs and an app game.

/** The redirect URIs to save (blank ones dropped), or null when none is left. */
export function redirectUrisToSave(uris: readonly string[]): string[] | null {
  const kept = uris.map((uri) => uri.trim()).filter((uri) => uri !== '');
  return kept.length > 0 ? kept : null;
}

export interface AppGameDraft {
  id?: string;
  name: string;
  category: string;
  shortDescription: string;
  embedUrl: string;
  iconUrl: string;
  coverUrl: string;
  minPlayers: number;
  maxPlayers: number;
  supportsSpectators: boolean;
}

export const clampPlayers = (value: number) => Math.min(16, Math.max(1, Number.isFinite(value) ? Math.round(value) : 1));

export type GameProblem = 'name' | 'embed' | 'https' | 'players';

/** The first reason the game cannot be saved, or null. */
export function gameProblem(game: AppGameDraft): GameProblem | null {
  if (!game.name.trim()) return 'name';
  if (!game.embedUrl.trim()) return 'embed';
  if ([game.embedUrl, game.iconUrl, game.coverUrl].some((url) => url.trim() !== '' && !url.trim().startsWith('https://'))) return 'https';
  if (game.minPlayers > game.maxPlayers) return 'players';
  return null;
}
