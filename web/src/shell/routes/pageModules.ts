// Every page of the client as a module loader. A page's module is fetched the
// first time its route renders (or the preloader asks for it) and kept.
// Features replace their placeholder modules with the real pages.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';


export const pageLoaders = {
  Login: () => import('../../core/auth/pages/Login.tsx'),
  Register: () => import('../../core/auth/pages/Register.tsx'),
  ForgotPassword: () => import('../../core/auth/pages/ForgotPassword.tsx'),
  ResetPassword: () => import('../../core/auth/pages/ResetPassword.tsx'),
  VerifyEmail: () => import('../../core/auth/pages/VerifyEmail.tsx'),
  OAuth2Authorize: () => import('../signInPlaceholders/OAuth2AuthorizePlaceholder.tsx'),
  OAuth2Callback: () => import('../signInPlaceholders/OAuth2CallbackPlaceholder.tsx'),
  InvitePage: () => import('../../core/auth/pages/InvitePage.tsx'),
  PendingVerificationPage: () => import('../../core/auth/pages/PendingVerificationPage.tsx'),
  Dashboard: () => import('../../conversations/DashboardPlaceholder.tsx'),
  DirectMessage: () => import('../../conversations/DirectMessagePlaceholder.tsx'),
  SavedMessages: () => import('../../conversations/SavedMessagesPlaceholder.tsx'),
  Notifications: () => import('../../conversations/NotificationsPlaceholder.tsx'),
  ServerPage: () => import('../../servers/view/ServerPage.tsx'),
  ServerSettingsPage: () => import('../../servers/ServerSettingsPagePlaceholder.tsx'),
  ServerMembersPage: () => import('../../servers/ServerMembersPagePlaceholder.tsx'),
  ServerBotsPage: () => import('../../servers/ServerBotsPagePlaceholder.tsx'),
  ServerBansPage: () => import('../../servers/ServerBansPagePlaceholder.tsx'),
  ServerInvitesPage: () => import('../../servers/ServerInvitesPagePlaceholder.tsx'),
  ServerNotificationsPage: () => import('../../servers/ServerNotificationsPagePlaceholder.tsx'),
  ServerEditPage: () => import('../../servers/ServerEditPagePlaceholder.tsx'),
  ServerDiscovery: () => import('../../servers/ServerDiscoveryPlaceholder.tsx'),
  BotDiscovery: () => import('../../servers/BotDiscoveryPlaceholder.tsx'),
  OAuth2AppDiscovery: () => import('../../servers/OAuth2AppDiscoveryPlaceholder.tsx'),
  EventJoinPage: () => import('../../servers/EventJoinPagePlaceholder.tsx'),
  Settings: () => import('../../settings/SettingsPlaceholder.tsx'),
  ProfilePage: () => import('../../settings/ProfilePagePlaceholder.tsx'),
} as const;

export type PageName = keyof typeof pageLoaders;

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyPage = ComponentType<any>;
type LazyPage = LazyExoticComponent<AnyPage>;

export const pages = Object.fromEntries(
  Object.entries(pageLoaders).map(([name, load]) => [name, lazy(load as () => Promise<{ default: AnyPage }>)]),
) as Record<PageName, LazyPage>;
