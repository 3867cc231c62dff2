// The signed-in user's reputation points: what the user panel shows and what
// the reconnect processor and the session ask of them. The client loads no
// points: the summary stays unloaded and these do nothing.
import { proxy } from 'valtio';
import { onSignOut } from '../core/lifecycle/index.ts';

/** The signed-in user's reputation points. */
export const mojoState = proxy({ loaded: false, total: 0 });

/** Loads the signed-in user's reputation points. */
export async function loadMojo(): Promise<void> {}

/** Reloads the reputation summary when it had been loaded. */
export async function reloadMojoSummaryIfLoaded(): Promise<void> {}

/** Forgets the signed-in user's reputation points (at sign-out). */
export async function resetMojo(): Promise<void> {}

onSignOut('stores', resetMojo);
