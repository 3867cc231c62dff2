// What the application root re-applies of the user's settings at start-up:
// the stored custom theme (the client stores none: it does nothing) and the
// community language pack.

/** Re-applies the stored custom theme. */
export function loadActiveTheme(): void {}

export { restoreActivePack } from '../core/languagePacks/index.ts';
