// What the window shows when the view tree could not even be mounted.
import { i18n } from '@lingui/core';
import { msg } from '@lingui/core/macro';
import { hideBootSplash } from '../../core/bootSplash.ts';

function text(descriptor: { id: string; message?: string }, fallback: string): string {
  try {
    return i18n.locale ? i18n._(descriptor) || fallback : fallback;
  } catch {
    return fallback;
  }
}

/** Replaces the content of `root` with the start-failure card (plain DOM: React may be what failed). */
export function showStartFailure(element: HTMLElement | null, error: unknown): void {
  hideBootSplash();
  if (!element) return;
  const layer = document.createElement('div');
  layer.className = 'start-failure';
  layer.setAttribute('role', 'alert');
  const card = document.createElement('div');
  card.className = 'start-failure__card';
  const heading = document.createElement('h2');
  heading.textContent = text(msg`Velmor could not start`, 'Velmor could not start');
  const detail = document.createElement('pre');
  detail.className = 'start-failure__detail';
  detail.textContent = error instanceof Error ? error.message : String(error);
  const hint = document.createElement('p');
  hint.className = 'start-failure__hint';
  hint.textContent = text(msg`Check the console for more details.`, 'Check the console for more details.');
  card.append(heading, detail, hint);
  layer.append(card);
  element.replaceChildren(layer);
}
