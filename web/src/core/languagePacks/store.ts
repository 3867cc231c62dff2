// Community language packs: browsing the approved packs and which one the user applied. Applying
// records the choice on the server and on this device; the pack's messages are laid over the
// interface when its catalog is loaded.
import { proxy, useSnapshot } from 'valtio';
import { API_ENDPOINTS, apiFetch, withQuery } from '../api/index.ts';
import { onSignOut } from '../lifecycle/index.ts';
import { logger } from '../logger.ts';

const log = logger('LanguagePackStore');

/** The id of the pack last applied on this device. */
export const COMMUNITY_PACK_KEY = 'kolvan_community_locale_pack';

export interface LanguagePack {
  pack_id: string;
  locale: string;
  locale_name: string;
  status?: string;
  rejection_reason?: string | null;
  vote_count?: number;
  author_username?: string | null;
  author_name?: string | null;
  is_official?: boolean;
  completion_percent?: number;
  download_count?: number;
}

export interface ActivePack {
  pack_id: string;
  locale: string;
  applied_at: string;
}

export interface LanguagePackState {
  myPacks: LanguagePack[];
  browsePacks: LanguagePack[];
  activePack: ActivePack | null;
  isLoading: boolean;
}

export const languagePackState = proxy<LanguagePackState>({ myPacks: [], browsePacks: [], activePack: null, isLoading: false });

export type PackResult = { success: true } | { success: false; error: string };

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export async function fetchBrowsePacks(locale?: string | null, limit = 20): Promise<void> {
  languagePackState.isLoading = true;
  try {
    const answer = await apiFetch<{ packs?: LanguagePack[] }>(withQuery(API_ENDPOINTS.LANGUAGE_PACKS_BROWSE, { limit, locale: locale || undefined }));
    languagePackState.browsePacks = Array.isArray(answer?.packs) ? answer.packs : [];
  } catch (error) {
    log.error('browsePacks error:', error);
  } finally {
    languagePackState.isLoading = false;
  }
}

export async function fetchActivePack(): Promise<void> {
  try {
    const answer = await apiFetch<{ active?: ActivePack | null }>(API_ENDPOINTS.LANGUAGE_PACKS_ACTIVE);
    languagePackState.activePack = answer?.active ?? null;
  } catch (error) {
    log.error('fetchActivePack error:', error);
  }
}

/** Makes the pack the user's language pack. */
export async function applyPack(packId: string): Promise<PackResult> {
  try {
    const answer = await apiFetch<{ locale?: string }>(API_ENDPOINTS.LANGUAGE_PACKS_APPLY(packId), { method: 'POST' });
    try {
      localStorage.setItem(COMMUNITY_PACK_KEY, packId);
    } catch {
      // Only a note of this device.
    }
    languagePackState.activePack = { pack_id: packId, locale: answer?.locale ?? '', applied_at: new Date().toISOString() };
    return { success: true };
  } catch (error) {
    return { success: false, error: errorText(error, 'Failed to apply language pack') };
  }
}

/** Back to English, here and on the server. */
export async function clearActivePack(): Promise<void> {
  try {
    await apiFetch(API_ENDPOINTS.LANGUAGE_PACKS_ACTIVE, { method: 'DELETE' });
    try {
      localStorage.removeItem(COMMUNITY_PACK_KEY);
    } catch {
      // Only a note of this device.
    }
    languagePackState.activePack = null;
  } catch (error) {
    log.error('clearActivePack error:', error);
  }
}

/** Reads the user's active pack from the server at start-up. */
export async function restoreActivePack(): Promise<void> {
  try {
    await fetchActivePack();
  } catch (error) {
    log.error('restoreActivePack error:', error);
  }
}

export function useLanguagePacks() {
  return useSnapshot(languagePackState);
}

onSignOut('stores', () => {
  Object.assign(languagePackState, { myPacks: [], browsePacks: [], activePack: null, isLoading: false });
});
