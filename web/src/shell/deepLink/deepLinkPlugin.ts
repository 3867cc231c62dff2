// The web side of the host's deep-link plugin: the links the program was
// started with, and the links handed to it later. Loaded on demand by the
// deep-link hook, only inside the desktop shell.
import { invoke, listen, type Unlisten } from '../desktop.ts';

export const DEEP_LINK_EVENT = 'deep-link://new-url';

/** The links of the program's own start, or null. */
export async function getCurrent(): Promise<string[] | null> {
  const answer = await invoke<unknown>('plugin:deep-link|get_current');
  return Array.isArray(answer) ? answer.filter((url): url is string => typeof url === 'string') : null;
}

/** Calls the handler with the list of every later link; answers the function that stops it. */
export async function onOpenUrl(handler: (urls: string[]) => void): Promise<Unlisten> {
  return listen<unknown>(DEEP_LINK_EVENT, (payload) => {
    if (Array.isArray(payload)) handler(payload.filter((url): url is string => typeof url === 'string'));
  });
}
