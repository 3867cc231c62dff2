// Unsent drafts per conversation: the text and the message being answered,
// kept in an observable store and written to local storage half a second
// after the last change, so they survive switching channels and restarts.
// Staged files stay in memory for the page's life only.
import { proxy, subscribe } from 'valtio';

export const DRAFTS_STORAGE_KEY = 'velmor-drafts';
const SAVE_DELAY_MS = 500;
const REPLY_CONTENT_MAX = 500;

export interface ReplyPreview {
  id: string;
  content?: string;
  senderName?: string;
  senderId?: string;
  attachments?: { name?: string; size?: number; type?: string; url?: string }[];
  mentions?: unknown[];
  stickerItems?: { url?: string }[];
  stickerIds?: string[];
  embeds?: { title?: string }[];
}

export interface MessageDraft {
  text?: string;
  replyTo?: ReplyPreview;
}

export const draftState = proxy({ drafts: {} as Record<string, MessageDraft> });

/** Staged files by draft key (not persisted, not observed). */
const stagedFiles = new Map<string, File[]>();

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/** Picks the fields of an object whose types are right; the rest are dropped. */
function pick<T>(value: unknown, fields: Record<string, 'string' | 'number'>): T | null {
  if (!isObject(value)) return null;
  const out: Json = {};
  for (const [name, type] of Object.entries(fields)) if (typeof value[name] === type) out[name] = value[name];
  return out as T;
}

function pickList<T>(value: unknown, fields: Record<string, 'string' | 'number'>): T[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.map((item) => pick<T>(item, fields)).filter((item): item is T => item !== null);
}

/** What a draft keeps of the message being answered; null when it has no id. */
export function toReplyPreview(message: unknown): ReplyPreview | null {
  if (!isObject(message)) return null;
  const id = text(message.id);
  if (!id) return null;
  const preview: ReplyPreview = { id };
  const content = text(message.content);
  if (content !== undefined) preview.content = Array.from(content).slice(0, REPLY_CONTENT_MAX).join('');
  const senderName = text(message.senderName);
  if (senderName !== undefined) preview.senderName = senderName;
  const senderId = text(message.senderId);
  if (senderId !== undefined) preview.senderId = senderId;
  const attachments = pickList<NonNullable<ReplyPreview['attachments']>[number]>(message.attachments, {
    name: 'string',
    size: 'number',
    type: 'string',
    url: 'string',
  });
  if (attachments) preview.attachments = attachments;
  if (Array.isArray(message.mentions)) preview.mentions = message.mentions;
  const stickerItems = pickList<{ url?: string }>(message.stickerItems, { url: 'string' });
  if (stickerItems) preview.stickerItems = stickerItems;
  if (Array.isArray(message.stickerIds)) preview.stickerIds = message.stickerIds.filter((id): id is string => typeof id === 'string');
  const embeds = pickList<{ title?: string }>(message.embeds, { title: 'string' });
  if (embeds) preview.embeds = embeds;
  return preview;
}

/** Drafts as stored: an older plain-text value becomes the text; unreadable content gives none. */
export function parseStoredDrafts(raw: string | null): Record<string, MessageDraft> {
  if (!raw) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return {};
  }
  if (!isObject(parsed)) return {};
  const drafts: Record<string, MessageDraft> = {};
  for (const [key, value] of Object.entries(parsed)) {
    const draft: MessageDraft = {};
    if (typeof value === 'string') {
      if (value) draft.text = value;
    } else if (isObject(value)) {
      if (typeof value.text === 'string' && value.text) draft.text = value.text;
      const reply = isObject(value.replyTo) && typeof value.replyTo.id === 'string' ? toReplyPreview(value.replyTo) : null;
      if (reply) draft.replyTo = reply;
    }
    if (draft.text !== undefined || draft.replyTo !== undefined) drafts[key] = draft;
  }
  return drafts;
}

function readStorage(): Record<string, MessageDraft> {
  try {
    return parseStoredDrafts(localStorage.getItem(DRAFTS_STORAGE_KEY));
  } catch {
    return {};
  }
}

function writeStorage(): void {
  const kept: Record<string, MessageDraft> = {};
  for (const [key, draft] of Object.entries(draftState.drafts)) {
    if (draft.text || draft.replyTo) kept[key] = { text: draft.text, replyTo: draft.replyTo };
  }
  try {
    if (Object.keys(kept).length === 0) localStorage.removeItem(DRAFTS_STORAGE_KEY);
    else localStorage.setItem(DRAFTS_STORAGE_KEY, JSON.stringify(kept));
  } catch {
    // A full or refused storage keeps the drafts for this page only.
  }
}

let loaded = false;
let watching = false;
let saveTimer: ReturnType<typeof setTimeout> | null = null;

/** Reads the stored drafts once and starts writing changes back. */
export function ensureDraftsLoaded(): void {
  if (loaded) return;
  loaded = true;
  draftState.drafts = readStorage();
  if (watching) return;
  watching = true;
  subscribe(draftState, () => {
    if (saveTimer) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = null;
      writeStorage();
    }, SAVE_DELAY_MS);
  });
}

/** Writes a pending save at once (tests, page unload). */
export function flushDrafts(): void {
  if (!saveTimer) return;
  clearTimeout(saveTimer);
  saveTimer = null;
  writeStorage();
}

function update(key: string, change: (draft: MessageDraft) => void): void {
  const draft: MessageDraft = { ...(draftState.drafts[key] ?? {}) };
  change(draft);
  if (!draft.text) delete draft.text;
  if (!draft.replyTo) delete draft.replyTo;
  if (draft.text === undefined && draft.replyTo === undefined) {
    if (key in draftState.drafts) delete draftState.drafts[key];
    return;
  }
  const current = draftState.drafts[key];
  if (current && current.text === draft.text && current.replyTo === draft.replyTo) return;
  draftState.drafts[key] = draft;
}

export function getDraft(key: string): MessageDraft {
  return draftState.drafts[key] ?? {};
}

export function setDraftText(key: string, value: string): void {
  update(key, (draft) => {
    draft.text = value;
  });
}

export function setDraftReply(key: string, reply: ReplyPreview | null): void {
  update(key, (draft) => {
    draft.replyTo = reply ?? undefined;
  });
}

export function getDraftFiles(key: string): File[] {
  return stagedFiles.get(key) ?? [];
}

export function setDraftFiles(key: string, files: readonly File[]): void {
  if (files.length === 0) stagedFiles.delete(key);
  else stagedFiles.set(key, [...files]);
}

/** Forgets a key's text, reply and files (after a send). */
export function clearDraft(key: string): void {
  if (key in draftState.drafts) delete draftState.drafts[key];
  stagedFiles.delete(key);
}

/** Tests only: back to an empty, unloaded store. */
export function resetDraftsForTests(): void {
  draftState.drafts = {};
  stagedFiles.clear();
  if (saveTimer) clearTimeout(saveTimer);
  saveTimer = null;
  loaded = false;
}
