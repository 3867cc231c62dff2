// The notes scratchpad: one text kept on this device, saved shortly after the
// last keystroke, when the pane closes and when the page is hidden or unloaded,
// and replaced by what another window saves.
import { useEffect, useRef, useState } from 'react';
import { useLingui } from '@lingui/react/macro';

export const NOTES_STORAGE_KEY = 'velmor-notes-v1';
export const NOTES_SAVE_DELAY_MS = 400;

export function readNotes(): string {
  try {
    const value = localStorage.getItem(NOTES_STORAGE_KEY);
    return typeof value === 'string' ? value : '';
  } catch {
    return '';
  }
}

function writeNotes(text: string): void {
  try {
    localStorage.setItem(NOTES_STORAGE_KEY, text);
  } catch {
    // Storage full or unavailable: the text stays on screen.
  }
}

export function NotesPane() {
  const { t } = useLingui();
  const [text, setText] = useState(readNotes);
  const unsaved = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const flush = () => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      if (unsaved.current === null) return;
      writeNotes(unsaved.current);
      unsaved.current = null;
    };
    const onStorage = (event: StorageEvent) => {
      if (event.key !== NOTES_STORAGE_KEY) return;
      const next = event.newValue ?? '';
      setText((shown) => (shown === next ? shown : next));
    };
    window.addEventListener('pagehide', flush);
    window.addEventListener('storage', onStorage);
    const onHidden = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    document.addEventListener('visibilitychange', onHidden);
    return () => {
      window.removeEventListener('pagehide', flush);
      window.removeEventListener('storage', onStorage);
      document.removeEventListener('visibilitychange', onHidden);
      flush();
    };
  }, []);

  return (
    <textarea
      className="ws-notes"
      aria-label={t`Notes`}
      placeholder={t`Jot something down — it stays on this device.`}
      value={text}
      data-testid="notes-pane"
      onChange={(event) => {
        const next = event.target.value;
        setText(next);
        unsaved.current = next;
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => {
          timer.current = null;
          if (unsaved.current === null) return;
          writeNotes(unsaved.current);
          unsaved.current = null;
        }, NOTES_SAVE_DELAY_MS);
      }}
    />
  );
}
