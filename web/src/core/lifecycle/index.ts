// What each feature does when a session starts and when it ends. A feature
// joins from its own folder, in the module that holds its state, so a page
// that never loads a feature neither starts nor clears it, and the session
// imports none of them. Hooks run in stages (the session decides when each
// stage runs); within a stage, in the order they joined.
//
// Sign-in stages:
//   "connection" – the realtime connection for the user;
//   "features"   – what starts after it (the call machinery, preferences).
// Sign-out stages, in the order a sign-out runs them:
//   "account"    – what this browser registered with the back end for the
//                  account is withdrawn (web push), while the token still holds
//                  (a sign-out of the user only, awaited before the back end's
//                  sign-out);
//   "call"       – the current call is torn down (a sign-out of the user only;
//                  the session awaits it);
//   "connection" – the realtime connection closes;
//   "outbox"     – messages still waiting to be sent are dropped (a sign-out of
//                  the user only), before the buffers they belong to go;
//   "stores"     – every store of the signed-out user is cleared, so nothing of
//                  one account is shown to the next.
import { logger } from '../logger.ts';

const log = logger('Lifecycle');

export interface SignInInfo {
  readonly userId: string;
  /** The session was restored from the stored token at page load (not a fresh sign-in). */
  readonly restored: boolean;
}

export type SignInStage = 'connection' | 'features';
export type SignOutStage = 'account' | 'call' | 'connection' | 'outbox' | 'stores';

type SignInHook = (info: SignInInfo) => unknown;
type SignOutHook = () => unknown;

const signInHooks: Record<SignInStage, SignInHook[]> = { connection: [], features: [] };
const signOutHooks: Record<SignOutStage, SignOutHook[]> = { account: [], call: [], connection: [], outbox: [], stores: [] };

/** Joins the start of every session; answers the function that leaves again. */
export function onSignIn(stage: SignInStage, hook: SignInHook): () => void {
  signInHooks[stage].push(hook);
  return () => remove(signInHooks[stage], hook);
}

/** Joins the end of every session; answers the function that leaves again. */
export function onSignOut(stage: SignOutStage, hook: SignOutHook): () => void {
  signOutHooks[stage].push(hook);
  return () => remove(signOutHooks[stage], hook);
}

function remove<T>(list: T[], item: T): void {
  const index = list.indexOf(item);
  if (index !== -1) list.splice(index, 1);
}

function report(stage: string, error: unknown): void {
  log.error(`${stage} hook failed:`, error);
}

/**
 * Runs a sign-in stage. "connection" hooks run unguarded, so a connection
 * that cannot start fails the sign-in; "features" hooks are each guarded.
 */
export function runSignIn(stage: SignInStage, info: SignInInfo): void {
  for (const hook of [...signInHooks[stage]]) {
    if (stage === 'connection') {
      hook(info);
      continue;
    }
    try {
      void Promise.resolve(hook(info)).catch((error: unknown) => report(`sign-in ${stage}`, error));
    } catch (error) {
      report(`sign-in ${stage}`, error);
    }
  }
}

/** Runs a sign-out stage; one failing hook never stops the others. Settles when every hook has. */
export async function runSignOut(stage: SignOutStage): Promise<void> {
  const pending: Promise<unknown>[] = [];
  for (const hook of [...signOutHooks[stage]]) {
    try {
      pending.push(Promise.resolve(hook()).catch((error: unknown) => report(`sign-out ${stage}`, error)));
    } catch (error) {
      report(`sign-out ${stage}`, error);
    }
  }
  await Promise.all(pending);
}
