// What the application root re-applies of the user's settings at start-up:
// the stored custom theme and the community language pack. The client stores
// neither: these do nothing.

/** Re-applies the stored custom theme. */
export function loadActiveTheme(): void {}

/** Re-applies the user's community language pack. */
export async function restoreActivePack(): Promise<void> {}
