// The soft question before the system's permission request: asked just after
// something worth a notification reached the user, at most three times, at
// least seven days apart, and never again once the user has decided.
import { proxy } from 'valtio';
import { getPermissionStatus } from './notificationService.ts';

export const PUSH_PROMPT_KEY = 'velmor-push-prompt';
export const MAX_ASKS = 3;
export const ASK_INTERVAL_MS = 604_800_000;

export interface PushPromptRecord {
  askCount?: number;
  lastAskedAt?: number;
  settled?: boolean;
}

export const pushPromptState = proxy({ visible: false, triggeredThisSession: false });

export function readPromptRecord(): PushPromptRecord {
  try {
    const raw = localStorage.getItem(PUSH_PROMPT_KEY);
    const parsed: unknown = raw ? JSON.parse(raw) : null;
    return parsed && typeof parsed === 'object' ? (parsed as PushPromptRecord) : {};
  } catch {
    return {};
  }
}

function writePromptRecord(record: PushPromptRecord): void {
  try {
    localStorage.setItem(PUSH_PROMPT_KEY, JSON.stringify(record));
  } catch {
    // Pacing is best effort.
  }
}

export function settlePushPrompt(): void {
  writePromptRecord({ ...readPromptRecord(), settled: true });
}

function userIsTyping(): boolean {
  const el = typeof document === 'undefined' ? null : document.activeElement;
  if (!el) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || (el as HTMLElement).isContentEditable === true;
}

export async function maybeShowPushPrompt(now: () => number = Date.now): Promise<void> {
  try {
    if (pushPromptState.triggeredThisSession || pushPromptState.visible) return;
    const record = readPromptRecord();
    const askCount = typeof record.askCount === 'number' ? record.askCount : 0;
    if (record.settled === true || askCount >= MAX_ASKS) return;
    if (typeof record.lastAskedAt === 'number' && now() - record.lastAskedAt < ASK_INTERVAL_MS) return;
    const permission = await getPermissionStatus();
    if (permission === 'granted' || permission === 'denied') {
      settlePushPrompt();
      return;
    }
    if (permission !== 'default') return;
    // A check made while the permission was read may have shown it already.
    if (pushPromptState.triggeredThisSession || pushPromptState.visible) return;
    if (userIsTyping()) return;
    pushPromptState.triggeredThisSession = true;
    pushPromptState.visible = true;
    writePromptRecord({ ...record, lastAskedAt: now(), askCount: askCount + 1 });
  } catch {
    // The prompt never matters more than what triggered it.
  }
}

/** Hides the prompt; "settle" also records that the question is decided. */
export function dismissPushPrompt(settle = false): void {
  pushPromptState.visible = false;
  if (settle) settlePushPrompt();
}
