import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { NotesPane } from './NotesPane.tsx';

const KEY = 'velmor-notes-v1';

function renderNotes() {
  const view = render(
    <I18nProvider i18n={i18n}>
      <NotesPane />
    </I18nProvider>,
  );
  return { ...view, box: view.getByLabelText('Notes') as HTMLTextAreaElement };
}

beforeEach(() => {
  activateBaseLocale();
  localStorage.clear();
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('notes pane', () => {
  it('saves 400 ms after the last keystroke', () => {
    const { box } = renderNotes();
    fireEvent.change(box, { target: { value: 'a' } });
    vi.advanceTimersByTime(300);
    fireEvent.change(box, { target: { value: 'ab' } });
    vi.advanceTimersByTime(399);
    expect(localStorage.getItem(KEY)).toBeNull();
    vi.advanceTimersByTime(1);
    expect(localStorage.getItem(KEY)).toBe('ab');
  });

  it.each([
    ['the page is hidden or unloaded', () => window.dispatchEvent(new Event('pagehide'))],
    ['the pane closes', (unmount: () => void) => unmount()],
  ])('keeps keystrokes typed just before %s', (_case, close) => {
    const { box, unmount } = renderNotes();
    fireEvent.change(box, { target: { value: 'last words' } });
    close(unmount);
    expect(localStorage.getItem(KEY)).toBe('last words');
  });

  it('shows what another window saves and starts from the stored text', () => {
    localStorage.setItem(KEY, 'stored');
    const { box } = renderNotes();
    expect(box.value).toBe('stored');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: KEY, newValue: 'from elsewhere' }));
    });
    expect(box.value).toBe('from elsewhere');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'other', newValue: 'ignored' }));
    });
    expect(box.value).toBe('from elsewhere');
  });
});
