// "Copied" on a copy button: shown for a while after each copy; a new copy
// restarts the wait, so the label stays for the full time after the last one.
export const COPIED_MS = 2000;

export interface CopyHold {
  copied(): void;
  dispose(): void;
}

export function copyHold(show: (copied: boolean) => void, ms = COPIED_MS): CopyHold {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const clear = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    copied() {
      clear();
      show(true);
      timer = setTimeout(() => {
        timer = null;
        show(false);
      }, ms);
    },
    dispose: clear,
  };
}

/** Copies through the clipboard interface, else a hidden text area and the copy command; answers whether it worked. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Refused: try the older way.
  }
  const area = document.createElement('textarea');
  try {
    area.value = text;
    area.setAttribute('readonly', '');
    Object.assign(area.style, { position: 'fixed', left: '-9999px', top: '0' });
    document.body.appendChild(area);
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}
