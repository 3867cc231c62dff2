// The signed-in user's private notes about other users. They come with the
// session bundle and change through the notes endpoint and their realtime
// echo (which reaches every tab of the writer).
import { proxy } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('UserNotes');

export const userNoteState = proxy({ notes: {} as Record<string, string> });

/** Replaces every note (the session bundle's `user_notes`). */
export function loadNotes(notes: Record<string, unknown>): void {
  const next: Record<string, string> = {};
  for (const [userId, note] of Object.entries(notes)) if (typeof note === 'string' && note) next[userId] = note;
  userNoteState.notes = next;
  log.info(`Loaded ${Object.keys(next).length} user notes`);
}

export function getUserNote(userId: string): string {
  return userNoteState.notes[userId] ?? '';
}

/** Saves a note (a blank one removes it); a refused save is logged and thrown. */
export async function saveUserNote(userId: string, text: string): Promise<void> {
  const note = text.trim();
  try {
    await apiFetch(API_ENDPOINTS.USER_NOTE(userId), { method: 'PUT', body: { note: note || null } });
  } catch (error) {
    log.error('Failed to save user note:', error);
    throw error;
  }
  if (note) userNoteState.notes[userId] = note;
  else delete userNoteState.notes[userId];
  log.info(`Saved note for user ${userId}`);
}

export function updateNoteFromEvent(userId: string, note: unknown): void {
  if (typeof note === 'string' && note) userNoteState.notes[userId] = note;
  else delete userNoteState.notes[userId];
}

export function resetNotes(): void {
  userNoteState.notes = {};
}

onSignOut('stores', resetNotes);
