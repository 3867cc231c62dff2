// The web build's separate sign-in page: restores the session without the
// realtime connection, renders the sign-in routes, and leaves for the main
// client by a full page load for every other address.
import { useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router';
import { useSnapshot } from 'valtio';
import { ToastHost } from '../shell/ui/index.ts';
import { logger } from '../core/logger.ts';
import { authState } from '../core/auth/index.ts';
import { initialize } from '../core/auth/index.ts';
import ForgotPassword from './ForgotPassword.tsx';
import InvitePage from './InvitePage.tsx';
import Login from './Login.tsx';
import OAuth2Authorize from './OAuth2Authorize.tsx';
import OAuth2Callback from './OAuth2Callback.tsx';
import Register from './Register.tsx';
import ResetPassword from './ResetPassword.tsx';
import { leaveTarget } from './returnPath.ts';
import VerifyEmail from './VerifyEmail.tsx';

const log = logger('Auth');

/** Page-level actions, replaceable in tests. */
export const signInPageActions = {
  replace: (address: string) => window.location.replace(address),
};

function Blank() {
  return <div className="au-blank" />;
}

/** Registration and password recovery are for signed-out users only. */
function SignedOutOnly({ children }: { children: ReactNode }) {
  const { isAuthenticated } = useSnapshot(authState);
  return isAuthenticated ? <Navigate to="/" replace /> : children;
}

/** Any address this page does not render is the main client's: load it for real. */
function LeavePage() {
  const location = useLocation();
  useLayoutEffect(() => {
    signInPageActions.replace(leaveTarget(location));
  }, [location]);
  return <Blank />;
}

export function SignInApp() {
  const [ready, setReady] = useState(false);

  useEffect(() => {
    let live = true;
    initialize()
      .catch((error: unknown) => log.error('Session restore failed:', error))
      .finally(() => {
        if (live) setReady(true);
      });
    return () => {
      live = false;
    };
  }, []);

  if (!ready) return <Blank />;
  return (
    <>
      <ToastHost />
      <Routes>
        <Route path="/login" element={<Login />} />
        <Route
          path="/register"
          element={
            <SignedOutOnly>
              <Register />
            </SignedOutOnly>
          }
        />
        <Route
          path="/forgot-password"
          element={
            <SignedOutOnly>
              <ForgotPassword />
            </SignedOutOnly>
          }
        />
        <Route path="/reset-password" element={<ResetPassword />} />
        <Route path="/verify-email" element={<VerifyEmail />} />
        <Route path="/oauth2/authorize" element={<OAuth2Authorize />} />
        <Route path="/oauth2/callback" element={<OAuth2Callback />} />
        <Route path="/invite/:inviteCode" element={<InvitePage />} />
        <Route path="*" element={<LeavePage />} />
      </Routes>
    </>
  );
}
