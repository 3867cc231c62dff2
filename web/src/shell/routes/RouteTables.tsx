// The two route tables: one for a signed-in user (two account pages, then
// everything inside the main layout) and one for a signed-out user. Every
// page is a lazily loaded module with its loading placeholder.
import { Suspense, useEffect, useState, type ComponentType, type ReactNode } from 'react';
import { Navigate, Outlet, Route, Routes } from 'react-router';
import { ErrorBoundary } from '../../core/ErrorBoundary.tsx';
import { authRouteGuard } from './authRouteGuard.tsx';
import { isPageLoaded, pageLoaders, pages, type PageName } from './pageModules.ts';
import { LegacyServerRedirect, ServerPreviewRedirect, SettingsTabRedirect } from './redirects.tsx';
import { RouteLoading } from './RouteLoading.tsx';

/** A page with its loading placeholder (none: empty while loading). */
function page(name: PageName, loadingName: string | null): ReactNode {
  const Page = pages[name];
  const placeholder = loadingName === null ? null : <RouteLoading pageName={loadingName} />;
  return (
    <Suspense fallback={placeholder}>
      <OnceLoaded name={name} placeholder={placeholder}>
        <Page />
      </OnceLoaded>
    </Suspense>
  );
}

/**
 * Shows the placeholder itself while the page's module loads and the page as
 * soon as it is in, drawn at once: a page that suspended instead would be
 * drawn in slices in the background and then held behind the placeholder for
 * the reveal's throttle. A module that fails to load leaves the page to
 * suspend and fail as before.
 */
function OnceLoaded({ name, placeholder, children }: { name: PageName; placeholder: ReactNode; children: ReactNode }) {
  const [settled, setSettled] = useState<PageName | null>(null);
  const waiting = !isPageLoaded(name) && settled !== name;
  useEffect(() => {
    if (!waiting) return;
    let live = true;
    const done = () => {
      if (live) setSettled(name);
    };
    pageLoaders[name]().then(done, done);
    return () => {
      live = false;
    };
  }, [waiting, name]);
  return waiting ? placeholder : children;
}

export function SignedInRoutes({ Layout }: { Layout: ComponentType<{ children?: ReactNode }> }) {
  return (
    <ErrorBoundary>
      <Routes>
        <Route path="/reset-password" element={page('ResetPassword', 'Reset Password')} />
        <Route path="/verify-email" element={page('VerifyEmail', 'Email Verification')} />
        <Route
          element={
            <Layout>
              <Outlet />
            </Layout>
          }
        >
          <Route path="/login" element={page('Login', 'Login')} />
          <Route path="/register" element={<Navigate to="/dashboard" replace />} />
          <Route path="/dashboard" element={page('Dashboard', 'Dashboard')} />
          <Route path="/invite/:inviteCode" element={page('InvitePage', 'Invite')} />
          <Route path="/event_join" element={page('EventJoinPage', 'Event')} />
          <Route path="/settings/*" element={page('Settings', 'Settings')} />
          <Route path="/profile/:userId" element={page('ProfilePage', 'Profile')} />
          <Route path="/dm/:dmId" element={page('DirectMessage', null)} />
          <Route path="/servers/discover" element={page('ServerDiscovery', 'Server Discovery')} />
          <Route path="/bot-discovery" element={page('BotDiscovery', 'Bot Discovery')} />
          <Route path="/app-discovery" element={page('OAuth2AppDiscovery', 'App Discovery')} />
          <Route path="/saved-messages" element={page('SavedMessages', 'Saved Messages')} />
          <Route path="/notifications" element={page('Notifications', 'Notifications')} />
          <Route path="/inbox" element={<Navigate to="/notifications" replace />} />
          <Route path="/oauth2/authorize" element={page('OAuth2Authorize', 'OAuth Authorization')} />
          <Route path="/oauth2/callback" element={page('OAuth2Callback', 'OAuth Callback')} />
          <Route path="/servers/:serverId" element={page('ServerPage', 'Server')} />
          <Route path="/servers/:serverId/channels/:channelId" element={page('ServerPage', 'Server')} />
          <Route path="/servers/:serverId/channels/:channelId/threads" element={page('ServerPage', 'Server')} />
          <Route path="/servers/:serverId/channels/:channelId/threads/:postId" element={page('ServerPage', 'Server')} />
          <Route path="/servers/:serverId/settings" element={page('ServerSettingsPage', 'Server Settings')} />
          <Route path="/servers/:serverId/members" element={<SettingsTabRedirect tab="members" />} />
          <Route path="/servers/:serverId/bots" element={<SettingsTabRedirect tab="bots" />} />
          <Route path="/servers/:serverId/bans" element={<SettingsTabRedirect tab="banned" />} />
          <Route path="/servers/:serverId/invites" element={<SettingsTabRedirect tab="invites" />} />
          <Route path="/servers/:serverId/notifications" element={<SettingsTabRedirect tab="notifications" />} />
          <Route path="/servers/:serverId/rules" element={page('ServerSettingsPage', 'Server Rules')} />
          <Route path="/servers/:serverId/visibility" element={page('ServerSettingsPage', 'Server Visibility')} />
          <Route path="/servers/:serverId/edit" element={<SettingsTabRedirect tab="general" />} />
          <Route path="/server/*" element={<LegacyServerRedirect />} />
          <Route path="*" element={<Navigate to="/dashboard" replace />} />
        </Route>
      </Routes>
    </ErrorBoundary>
  );
}

export function SignedOutRoutes() {
  return (
    <Routes>
      <Route path="/login" element={authRouteGuard(page('Login', 'Login'))} />
      <Route path="/register" element={authRouteGuard(page('Register', 'Register'))} />
      <Route path="/forgot-password" element={authRouteGuard(page('ForgotPassword', 'Forgot Password'))} />
      <Route path="/reset-password" element={authRouteGuard(page('ResetPassword', 'Reset Password'))} />
      <Route path="/verify-email" element={authRouteGuard(page('VerifyEmail', 'Email Verification'))} />
      <Route path="/oauth2/callback" element={authRouteGuard(page('OAuth2Callback', 'OAuth Callback'))} />
      <Route path="/oauth2/authorize" element={authRouteGuard(page('OAuth2Authorize', 'OAuth Authorization'))} />
      <Route path="/event_join" element={page('EventJoinPage', 'Event')} />
      <Route path="/invite/:inviteCode" element={authRouteGuard(page('InvitePage', 'Invite'))} />
      <Route path="/profile/:userId" element={page('ProfilePage', 'Profile')} />
      <Route path="/servers/:serverId/*" element={<ServerPreviewRedirect />} />
      <Route path="*" element={<Navigate to="/login" replace />} />
    </Routes>
  );
}

/** The blocked-account page in place of every route. */
/** The waiting page of an account under review or disabled; the onboarding page of one that must finish onboarding. */
export function BlockedPage({ reason, underage }: { reason: string; underage: boolean }) {
  if (reason === 'onboarding_incomplete') {
    const Onboarding = pages.OnboardingPage;
    return (
      <Suspense fallback={<RouteLoading pageName="Onboarding" />}>
        <Onboarding />
      </Suspense>
    );
  }
  const Page = pages.PendingVerificationPage;
  return (
    <Suspense fallback={<RouteLoading pageName="Verification" />}>
      <Page reason={reason} underage={underage} />
    </Suspense>
  );
}
