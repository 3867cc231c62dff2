import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale, i18n } from '../settings/i18n.ts';
import { CHUNK_RELOAD_KEY, ErrorBoundary, pageActions } from './ErrorBoundary.tsx';

let failure: Error | null = null;
function Fragile() {
  if (failure) throw failure;
  return <p>fine</p>;
}

function mount() {
  return render(
    <I18nProvider i18n={i18n}>
      <ErrorBoundary name="Workspace">
        <Fragile />
      </ErrorBoundary>
    </I18nProvider>,
  );
}

beforeEach(() => {
  activateBaseLocale();
  sessionStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(pageActions, 'reload').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  failure = null;
});

describe('ErrorBoundary', () => {
  it('reloads once for a module of an older build, then shows the card', () => {
    failure = new TypeError('Failed to fetch dynamically imported module: /assets/chat-1a2b3c.js');
    mount();
    expect(pageActions.reload).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem(CHUNK_RELOAD_KEY)).toMatch(/^\d+$/);

    cleanup();
    mount();
    expect(pageActions.reload).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('alert').textContent).toContain('Something went wrong');

    cleanup();
    failure = new Error('ordinary');
    mount();
    expect(sessionStorage.getItem(CHUNK_RELOAD_KEY)).toBeNull();
  });

  it('recovers on "Try Again", warns after three errors and reloads after the fourth', () => {
    failure = new Error('boom');
    mount();
    const tryAgain = () => fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(screen.queryByText('Multiple errors detected. Consider refreshing the page.')).toBeNull();

    tryAgain();
    tryAgain();
    expect(screen.getByText('Multiple errors detected. Consider refreshing the page.')).toBeTruthy();
    tryAgain();
    expect(pageActions.reload).not.toHaveBeenCalled();
    tryAgain();
    expect(pageActions.reload).toHaveBeenCalledTimes(1);

    failure = null;
    cleanup();
    mount();
    expect(screen.getByText('fine')).toBeTruthy();
  });
});
