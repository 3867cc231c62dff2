// The invite landing page: the server behind an invite code, and the way in,
// through signing in or creating an account first when needed.
import { useEffect, useState, type MouseEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { Trans, useLingui } from '@lingui/react/macro';
import { cx, showErrorToast, showInfoToast, showSuccessToast } from '../shell/ui/index.ts';
import { requestInvitePreview, requestJoinByInvite } from '../core/invites/index.ts';
import { ApiError, apiErrorMessage } from '../core/backend/index.ts';
import { IS_WEB, openExternalUrl, PREVIEW_URL } from '../core/backend/index.ts';
import { logger } from '../core/logger.ts';
import { isObject, normalizeServer, type Json, type ServerEntry } from '../core/records/index.ts';
import { formatJoinError } from '../core/screening/index.ts';
import { setStatus } from '../core/screening/index.ts';
import { hydrateServerEntry, serverStoreState } from '../core/servers/index.ts';
import { authState } from '../core/auth/index.ts';
import { AuthNotice, authStyles, BusyLabel, Spinner } from './AuthLayout.tsx';
import { InviteCard, InviteServerHeader, InviteShell } from './InviteShell.tsx';
import { readInvitePreview, type InvitePreview } from './invitePreview.ts';

const log = logger('InvitePage');

interface Lookup {
  loading: boolean;
  server: InvitePreview | null;
  error: string | null;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** Puts the joined server into the server list when the join's answer did not already. */
function rememberJoinedServer(serverId: string, preview: InvitePreview, answer: Json): void {
  if (isObject(answer.server_ready)) {
    try {
      hydrateServerEntry(serverId, answer.server_ready as unknown as ServerEntry);
    } catch (error) {
      log.error('Hydrating the joined server failed:', error);
    }
  }
  if (serverStoreState.servers.some((server) => server.id === serverId)) return;
  serverStoreState.servers.push(
    normalizeServer({
      id: serverId,
      name: preview.name,
      description: preview.description,
      iconUrl: preview.icon,
      ownerId: '',
      memberCount: preview.memberCount + 1,
      screeningEnabled: answer.screening_required === true,
      screeningRules: text(answer.screening_rules),
      screeningTerms: text(answer.screening_terms),
    }),
  );
}

export default function InvitePage() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const { inviteCode = '' } = useParams();
  const { isAuthenticated, user } = useSnapshot(authState);
  const signedIn = isAuthenticated && !!user;
  const userId = signedIn ? user.id : null;
  const invitePath = `/invite/${encodeURIComponent(inviteCode)}`;

  // A lookup belongs to one code and one signed-in user; another pair looks the invite up again.
  const lookupKey = `${inviteCode}\n${userId ?? ''}`;
  const [answered, setAnswered] = useState<(Lookup & { key: string }) | null>(null);
  const [failure, setFailure] = useState<{ key: string; text: string } | null>(null);
  const [joining, setJoining] = useState(false);

  useEffect(() => {
    if (!inviteCode) return;
    let live = true;
    requestInvitePreview(inviteCode)
      .then((answer) => {
        if (live) setAnswered({ key: lookupKey, loading: false, server: readInvitePreview(answer), error: null });
      })
      .catch((error: unknown) => {
        if (!live) return;
        let text: string;
        if (error instanceof ApiError) {
          text = apiErrorMessage(error, t`Invalid or expired invite code`);
        } else {
          log.error('Error fetching server info:', error);
          text = t`Failed to load server information`;
        }
        setAnswered({ key: lookupKey, loading: false, server: null, error: text });
      });
    return () => {
      live = false;
    };
  }, [inviteCode, lookupKey, t]);

  const lookup: Lookup = !inviteCode
    ? { loading: false, server: null, error: t`Invalid invite code` }
    : answered?.key === lookupKey
      ? answered
      : { loading: true, server: null, error: null };
  const actionError = failure?.key === lookupKey ? failure.text : null;
  const setActionError = (text: string | null) => setFailure(text === null ? null : { key: lookupKey, text });

  const server = lookup.server;

  const fail = (message: string) => {
    setActionError(message);
    showErrorToast(message);
  };

  const accept = async () => {
    if (!server || joining) return;
    if (server.isBanned) {
      setActionError(t`You are banned from this server. Contact an admin if this is a mistake.`);
      showErrorToast(t`You are banned from this server`);
      return;
    }
    if (server.isExpired) {
      setActionError(t`This invite link has expired. Ask for a new one.`);
      showErrorToast(t`This invite link has expired`);
      return;
    }
    if (server.isMember) {
      navigate(`/servers/${encodeURIComponent(server.id)}`);
      return;
    }
    if (!signedIn) {
      showInfoToast(t`You must be logged in to join a server`);
      navigate('/login', { state: { returnUrl: invitePath } });
      return;
    }
    setJoining(true);
    setActionError(null);
    try {
      const answer = await requestJoinByInvite({ invite_code: inviteCode });
      if (answer.success !== true) {
        fail(text(answer.message) || t`Failed to join server`);
        return;
      }
      const serverId = text(answer.server_id) || text(answer.serverId) || server.id;
      showSuccessToast(t`You've joined the server!`);
      rememberJoinedServer(serverId, server, answer);
      if (answer.screening_required === true) setStatus(serverId, 'pending_acceptance');
      navigate(`/servers/${encodeURIComponent(serverId)}`);
    } catch (error) {
      log.error('Error joining server:', error);
      fail(formatJoinError(error, t`An unexpected error occurred`));
    } finally {
      setJoining(false);
    }
  };

  const openPreview = (event: MouseEvent<HTMLAnchorElement>) => {
    if (IS_WEB) return;
    event.preventDefault();
    openExternalUrl(event.currentTarget.href);
  };

  let content;
  if (lookup.loading) {
    content = (
      <div className="inv-loading" role="status">
        <Spinner />
        <Trans>Loading server information...</Trans>
      </div>
    );
  } else if (!server) {
    content = (
      <div className={cx('inv-plain', authStyles.stack)}>
        <div className="inv-header-text">
          <h1>
            <Trans>Invalid Invite</Trans>
          </h1>
        </div>
        <AuthNotice tone="error">{lookup.error || t`This invite link is invalid or has expired.`}</AuthNotice>
        {signedIn ? (
          <Link className={authStyles.primary} to="/dashboard">
            <Trans>Go to Dashboard</Trans>
          </Link>
        ) : (
          <Link className={authStyles.primary} to="/register">
            <Trans>Create an Account</Trans>
          </Link>
        )}
      </div>
    );
  } else {
    const name = server.name || t`Server`;
    const memberCount = server.memberCount;
    const onlineCount = server.onlineCount;
    const dashboard = (
      <Link className={authStyles.link} to="/dashboard">
        <Trans>Return to Dashboard</Trans>
      </Link>
    );
    if (server.isBanned) {
      content = (
        <>
          <InviteServerHeader name={name} icon={server.icon}>
            <h1>{name}</h1>
          </InviteServerHeader>
          <div className="inv-content">
            <AuthNotice tone="error" title={<Trans>Access Denied</Trans>}>
              <p>
                <Trans>You are banned from this server.</Trans>
              </p>
              <p>
                <Trans>Contact the server administrators if you believe this is a mistake.</Trans>
              </p>
            </AuthNotice>
            <div className="inv-actions">{dashboard}</div>
          </div>
        </>
      );
    } else if (server.isExpired) {
      content = (
        <>
          <InviteServerHeader name={name} icon={server.icon}>
            <h1>{name}</h1>
            <p className="inv-counts">
              <Trans>{memberCount} members</Trans>
            </p>
          </InviteServerHeader>
          <div className="inv-content">
            <AuthNotice tone="warning" title={<Trans>Invite Expired</Trans>}>
              <p>
                <Trans>This invite link has expired.</Trans>
              </p>
              <p>
                <Trans>Please ask for a new invite link.</Trans>
              </p>
            </AuthNotice>
            <div className="inv-actions">{dashboard}</div>
          </div>
        </>
      );
    } else {
      const previewHref = signedIn
        ? `/servers/${encodeURIComponent(server.id)}?ispreview=true`
        : `${PREVIEW_URL}/server/${encodeURIComponent(server.id)}`;
      content = (
        <>
          <InviteServerHeader name={name} icon={server.icon}>
            <p className="inv-kicker">
              <Trans>You've been invited to join</Trans>
            </p>
            <h1>{name}</h1>
            <p className="inv-counts">
              {onlineCount !== null ? (
                <span className="inv-online">
                  <Trans>{onlineCount} Online</Trans>
                </span>
              ) : null}
              <span>
                <Trans>{memberCount} Members</Trans>
              </span>
            </p>
          </InviteServerHeader>
          <div className="inv-content">
            {server.description ? <p className="inv-description">{server.description}</p> : null}
            {server.isMember ? (
              <AuthNotice tone="success">
                <Trans>You're already a member of this server</Trans>
              </AuthNotice>
            ) : null}
            {actionError ? <AuthNotice tone="error">{actionError}</AuthNotice> : null}
            <div className="inv-actions">
              <button type="button" className={authStyles.primary} onClick={accept} disabled={joining}>
                <BusyLabel busy={joining} busyText={<Trans>Joining...</Trans>}>
                  {server.isMember ? (
                    <Trans>Go to Server</Trans>
                  ) : signedIn ? (
                    <Trans>Accept Invite</Trans>
                  ) : (
                    <Trans>Accept Invite & Sign In</Trans>
                  )}
                </BusyLabel>
              </button>
              {server.isPublic && !server.isMember ? (
                signedIn ? (
                  <Link className={authStyles.link} to={previewHref}>
                    <Trans>Preview server first</Trans>
                  </Link>
                ) : (
                  <a className={authStyles.link} href={previewHref} onClick={openPreview}>
                    <Trans>Preview server first</Trans>
                  </a>
                )
              ) : null}
              {signedIn ? (
                <Link className={authStyles.link} to="/dashboard">
                  <Trans>No Thanks</Trans>
                </Link>
              ) : (
                <Link className={authStyles.link} to="/register" state={{ returnUrl: invitePath }}>
                  <Trans>New here? Create an account</Trans>
                </Link>
              )}
            </div>
          </div>
        </>
      );
    }
  }

  return (
    <InviteShell isLoggedOut={!signedIn} deepPath={`invite/${inviteCode}`} returnUrl={invitePath}>
      <InviteCard>{content}</InviteCard>
    </InviteShell>
  );
}
