// Where the page runs (plain web build or desktop shell) and how it opens
// addresses of the outside world.
import { IS_WEB } from '../../shell/desktop.ts';
import { logger } from '../logger.ts';

export { IS_WEB };

const log = logger('Environment');

/** Schemes that may be handed to the system's default handler or a new browsing context. */
const OPENABLE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

type ShellOpen = (url: string) => unknown;
let shellOpen: ShellOpen | null = null;

/**
 * The desktop shell registers its "open with the system's handler" operation
 * here once its module has loaded; until then desktop calls do nothing.
 */
export function registerShellOpen(open: ShellOpen | null): void {
  shellOpen = open;
}

/**
 * Opens an address outside the client: a new browsing context in the web
 * build, the system's handler on the desktop. Only web and mail addresses are
 * opened; anything else (file:, custom schemes, script URLs) is refused, since
 * the system's handler would run it.
 */
export function openExternalUrl(url: string): void {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    log.warn('Refusing to open an address that does not parse');
    return;
  }
  if (!OPENABLE_SCHEMES.has(parsed.protocol)) {
    log.warn('Refusing to open an address of scheme', parsed.protocol);
    return;
  }
  if (IS_WEB) {
    window.open(parsed.href, '_blank', 'noopener,noreferrer');
    return;
  }
  if (!shellOpen) return;
  try {
    void Promise.resolve(shellOpen(parsed.href)).catch((error: unknown) => log.error('Failed to open external URL:', error));
  } catch (error) {
    log.error('Failed to open external URL:', error);
  }
}
