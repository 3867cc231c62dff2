// The card of a server invite link in a message: the server's icon, name and counts, and a button
// that joins it (or goes there for a member).
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { t } from '@lingui/core/macro';
import { requestInvitePreview } from '../../core/invites/index.ts';
import { setScreeningStatus } from '../../core/screening/index.ts';
import { joinServerByInvite, serverStoreState } from '../../core/servers/index.ts';
import { navigateTo } from '../../shell/navigation.ts';
import { buttonPrimary, buttonSecondary, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { safeHttpUrl } from './embedRules.ts';

type Json = Record<string, unknown>;

interface InviteServer {
  id: string;
  name: string;
  description: string;
  icon: string | null;
  memberCount: number;
  onlineCount: number;
  isMember: boolean;
  isBanned: boolean;
  isExpired: boolean;
}

function readServer(answer: unknown): InviteServer | null {
  const body = (answer && typeof answer === 'object' ? answer : {}) as Json;
  const server = (body.server && typeof body.server === 'object' ? body.server : null) as Json | null;
  if (!server) return null;
  const id = String(server.server_id ?? server.id ?? '');
  if (!id) return null;
  const number = (...values: unknown[]) => Number(values.find((value) => typeof value === 'number') ?? 0);
  const flag = (name: string) => body[name] === true || server[name] === true;
  return {
    id,
    name: typeof server.name === 'string' ? server.name : '',
    description: typeof server.description === 'string' ? server.description : '',
    icon: (typeof server.iconUrl === 'string' && server.iconUrl) || (typeof server.icon === 'string' && server.icon) || null,
    memberCount: number(server.memberCount, server.member_count),
    onlineCount: number(server.onlineCount, server.online_count),
    isMember: flag('is_member'),
    isBanned: flag('is_banned'),
    isExpired: flag('is_expired'),
  };
}

/** An icon address the card may show: http(s) or a path of the app. */
const iconSource = (icon: string | null) => (icon && (safeHttpUrl(icon) || (icon.startsWith('/') && !icon.startsWith('//') ? icon : null))) || null;

export const initialsOfName = (name: string) =>
  name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => [...word][0]!.toUpperCase())
    .join('') || '?';

export function ServerInviteCard({ inviteCode }: { inviteCode: string }) {
  const { t: tr } = useLingui();
  const [state, setState] = useState<{ loading: boolean; server: InviteServer | null }>({ loading: true, server: null });
  const [joining, setJoining] = useState(false);
  const [iconFailed, setIconFailed] = useState(false);
  useEffect(() => {
    let alive = true;
    requestInvitePreview(inviteCode).then(
      (answer) => alive && setState({ loading: false, server: readServer(answer) }),
      () => alive && setState({ loading: false, server: null }),
    );
    return () => {
      alive = false;
    };
  }, [inviteCode]);

  if (state.loading) return <div className="emb-card emb-invite emb-invite-loading" role="status" aria-label={tr`Loading server invite`} data-testid="server-invite" />;
  const server = state.server;
  if (!server) {
    return (
      <div className="emb-card emb-invite" data-testid="server-invite">
        <strong>
          <Trans>Invite unavailable</Trans>
        </strong>
        <div className="emb-muted">
          <Trans>This server invite is invalid or has expired.</Trans>
        </div>
      </div>
    );
  }
  const name = server.name || tr`Server`;
  const icon = iconFailed ? null : iconSource(server.icon);
  const join = async () => {
    if (server.isMember) {
      navigateTo(`/servers/${encodeURIComponent(server.id)}`);
      return;
    }
    if (server.isBanned) {
      showErrorToast(t`You are banned from this server`);
      return;
    }
    if (server.isExpired) {
      showErrorToast(t`This invite has expired`);
      return;
    }
    setJoining(true);
    try {
      const answer = await joinServerByInvite(inviteCode);
      if (!answer.success) {
        showErrorToast(answer.error || t`Failed to join server`);
        return;
      }
      const data = answer.data ?? {};
      const joinedId = (typeof data.server_id === 'string' && data.server_id) || server.id;
      showSuccessToast(t`You've joined ${name}!`);
      if (!serverStoreState.servers.some((entry) => entry.id === joinedId)) {
        serverStoreState.servers.push({
          id: joinedId,
          name: server.name,
          description: server.description,
          icon: server.icon,
          memberCount: server.memberCount + 1,
          ownerId: '',
          screeningRules: data.screening_rules,
          screeningTerms: data.screening_terms,
        } as never);
      }
      if (data.screening_required === true) setScreeningStatus(joinedId, 'pending_acceptance');
      setState({ loading: false, server: { ...server, isMember: true } });
      navigateTo(`/servers/${encodeURIComponent(joinedId)}`);
    } catch {
      showErrorToast(t`An unexpected error occurred`);
    } finally {
      setJoining(false);
    }
  };
  const label = joining ? tr`Joining...` : server.isMember ? tr`Go to Server` : server.isBanned ? tr`Banned` : server.isExpired ? tr`Expired` : tr`Join Server`;
  return (
    <div className="emb-card emb-invite" role="group" aria-label={tr`Server invite for ${name}`} data-testid="server-invite">
      {icon ? (
        <img className="emb-invite-icon" src={icon} alt="" onError={() => setIconFailed(true)} />
      ) : (
        <span className="emb-invite-icon emb-initials">{initialsOfName(server.name)}</span>
      )}
      <div className="emb-invite-text">
        <strong>{name}</strong>
        <div className="emb-muted">
          {server.onlineCount > 0 ? <span>{tr`${server.onlineCount} online`} </span> : null}
          {server.memberCount > 0 ? <span>{tr`${server.memberCount} members`}</span> : null}
          {server.onlineCount === 0 && server.memberCount === 0 ? <Trans>Server invite</Trans> : null}
        </div>
      </div>
      <button type="button" className={server.isMember ? buttonSecondary : buttonPrimary} disabled={joining || server.isBanned || server.isExpired} onClick={() => void join()}>
        {label}
      </button>
    </div>
  );
}
