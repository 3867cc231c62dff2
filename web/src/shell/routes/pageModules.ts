// Every page of the client as a module loader. A page's module is fetched the
// first time its route renders (or the preloader asks for it) and kept.
// Features replace their placeholder modules with the real pages.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';


export const pageLoaders = {
  Login: () => import('../../auth/Login.tsx'),
  Register: () => import('../../auth/Register.tsx'),
  ForgotPassword: () => import('../../auth/ForgotPassword.tsx'),
  ResetPassword: () => import('../../auth/ResetPassword.tsx'),
  VerifyEmail: () => import('../../auth/VerifyEmail.tsx'),
  OAuth2Authorize: () => import('../../auth/OAuth2Authorize.tsx'),
  OAuth2Callback: () => import('../../auth/OAuth2Callback.tsx'),
  InvitePage: () => import('../../auth/InvitePage.tsx'),
  PendingVerificationPage: () => import('../../auth/PendingVerificationPage.tsx'),
  Dashboard: () => import('../../conversations/dashboard/Dashboard.tsx'),
  DirectMessage: () => import('../../conversations/dm/DirectMessage.tsx'),
  SavedMessages: () => import('../../conversations/pages/SavedMessages.tsx'),
  Notifications: () => import('../../conversations/pages/Notifications.tsx'),
  ServerPage: () => import('../../servers/view/ServerPage.tsx'),
  ServerSettingsPage: () => import('../../servers/settings/ServerSettingsPage.tsx'),
  ServerDiscovery: () => import('../../servers/discovery/ServerDiscovery.tsx'),
  BotDiscovery: () => import('../../servers/bots/BotDiscovery.tsx'),
  OAuth2AppDiscovery: () => import('../../servers/bots/OAuth2AppDiscovery.tsx'),
  EventJoinPage: () => import('../../servers/eventJoin/EventJoinPage.tsx'),
  OnboardingPage: () => import('../../servers/onboarding/OnboardingPage.tsx'),
  Settings: () => import('../../settings/SettingsPlaceholder.tsx'),
  ProfilePage: () => import('../../settings/ProfilePagePlaceholder.tsx'),
} as const;

export type PageName = keyof typeof pageLoaders;

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyPage = ComponentType<any>;
type LazyPage = LazyExoticComponent<AnyPage>;

/** The pages whose module is in, loaded by their route or by the preloader (both go through `pageLoaders`). */
const loadedPages = new Map<string, { default: AnyPage }>();
for (const [name, load] of Object.entries(pageLoaders)) {
  (pageLoaders as Record<string, () => Promise<unknown>>)[name] = () =>
    (load as () => Promise<{ default: AnyPage }>)().then((module) => {
      loadedPages.set(name, module);
      return module;
    });
}

/** Whether a page's module is in. */
export function isPageLoaded(name: PageName): boolean {
  return loadedPages.has(name);
}

/**
 * A page whose module is in renders at once: its lazy component gets a
 * thenable that answers on the spot, so the route does not suspend and show
 * its placeholder first (whose throttled reveal holds the page back ~300 ms).
 */
function lazyPage(name: string, load: () => Promise<{ default: AnyPage }>): LazyPage {
  return lazy(() => {
    const module = loadedPages.get(name);
    return module ? ({ then: (resolve: (loaded: { default: AnyPage }) => void) => resolve(module) } as Promise<{ default: AnyPage }>) : load();
  });
}

export const pages = Object.fromEntries(
  Object.entries(pageLoaders).map(([name, load]) => [name, lazyPage(name, load as () => Promise<{ default: AnyPage }>)]),
) as Record<PageName, LazyPage>;
