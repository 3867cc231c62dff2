// The window's pending question. One DialogHost shows it; a request made
// before a host is mounted waits in the hold. A newer request displaces an
// older one on screen (or in the hold), and the displaced one is answered as
// dismissed, so no caller waits for ever. Every request is answered exactly once.
import type { ReactNode } from 'react';

export interface ConfirmOptions {
  title: ReactNode;
  body?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
}

export interface PromptOptions {
  title: ReactNode;
  label?: ReactNode;
  placeholder?: string;
  hint?: ReactNode;
  initialValue?: string;
  maxLength?: number;
  allowEmpty?: boolean;
  /** Given the trimmed text; answers an error text, or null/empty when acceptable. */
  validate?: (value: string) => string | null | undefined;
  confirmLabel?: string;
  cancelLabel?: string;
}

export type DialogRequest =
  | { id: number; kind: 'confirm'; opts: ConfirmOptions; answered: boolean; resolve: (value: boolean) => void }
  | { id: number; kind: 'prompt'; opts: PromptOptions; answered: boolean; resolve: (value: string | null) => void };

let nextId = 1;
let current: DialogRequest | null = null;
let held: DialogRequest | null = null;
const hosts = new Set<() => void>();

function notify(): void {
  for (const listener of hosts) listener();
}

function dismiss(request: DialogRequest | null): void {
  if (request) answerDialog(request, null);
}

function submit(request: DialogRequest): void {
  if (hosts.size > 0) {
    const displaced = current;
    current = request;
    dismiss(displaced);
    notify();
  } else {
    const displaced = held;
    held = request;
    dismiss(displaced);
  }
}

/**
 * Answers a request once: a confirmation is true only for an explicit true, a
 * prompt gets its text or null. Later answers of the same request do nothing.
 */
export function answerDialog(request: DialogRequest, value: unknown): void {
  if (request.answered) return;
  request.answered = true;
  if (request.kind === 'confirm') request.resolve(value === true);
  else request.resolve(typeof value === 'string' ? value : null);
  if (current === request) {
    current = null;
    notify();
  }
  if (held === request) held = null;
}

/** Asks a yes/no question; true only when the user confirmed. Never rejects. */
export function confirmDialog(opts: ConfirmOptions): Promise<boolean> {
  return new Promise((resolve) => submit({ id: nextId++, kind: 'confirm', opts, answered: false, resolve }));
}

/** Asks for a text; the trimmed text, or null when the user cancelled. Never rejects. */
export function showPrompt(opts: PromptOptions): Promise<string | null> {
  return new Promise((resolve) => submit({ id: nextId++, kind: 'prompt', opts, answered: false, resolve }));
}

/** For the DialogHost: register while mounted (useSyncExternalStore's subscribe). */
export function subscribeDialogHost(listener: () => void): () => void {
  hosts.add(listener);
  if (!current && held) {
    current = held;
    held = null;
    queueMicrotask(notify);
  }
  return () => {
    hosts.delete(listener);
    // With no host left, an unanswered question waits for the next one.
    if (hosts.size === 0 && current) {
      held = current;
      current = null;
    }
  };
}

export function currentDialog(): DialogRequest | null {
  return current;
}
