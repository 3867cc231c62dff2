// The member list's header: the server's busiest voice channel with who is
// there, and a way in.
import { useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { checkPermission, PERMISSIONS } from '../../core/permissions/index.ts';
import { serverStoreState } from '../../core/serverStore/index.ts';
import type { VoiceState } from '../../core/records/index.ts';
import { buttonPrimary, showErrorToast, UserAvatar } from '../../shell/ui/index.ts';
import { callState } from '../../voice/index.ts';
import { useChannelVoiceState } from '../../voice/useChannelVoiceState.ts';
import { busiestChannel } from './memberWindow.ts';

const SHOWN_AVATARS = 4;

type Participant = VoiceState & { username?: string; avatarUrl?: string | null; isScreenSharing?: boolean };

export function ActiveNowCard({ serverId }: { serverId: string }) {
  const { t } = useLingui();
  const { channels } = useSnapshot(serverStoreState);
  const states = useChannelVoiceState(serverId);
  const call = useSnapshot(callState).device;
  const [joining, setJoining] = useState(false);
  const voiceChannels = channels.filter((c) => (c.type === 'voice' || c.type === 'video') && (!c.serverId || c.serverId === serverId));
  const channel = busiestChannel(voiceChannels, (id) => Object.keys(states[id] ?? {}).length);
  if (!channel) return null;
  const people = Object.values(states[channel.id] ?? {}) as Participant[];
  const sharer = people.find((p) => p.isScreenSharing || p.selfStream);
  const name = (p: Participant | undefined) => p?.username || `User ${String(p?.userId ?? '').slice(0, 6)}`;
  const [first, second] = people;
  const count = people.length;
  let line;
  if (sharer) {
    const who = name(sharer);
    line = (
      <Trans>
        <strong>{who}</strong> is sharing their screen
      </Trans>
    );
  } else if (count === 1) {
    const a = name(first);
    line = <Trans>{a} is here</Trans>;
  } else if (count === 2) {
    const a = name(first);
    const b = name(second);
    line = (
      <Trans>
        {a} and {b} are here
      </Trans>
    );
  } else {
    const a = name(first);
    const rest = count - 1;
    line = (
      <Trans>
        {a} and {rest} others are here
      </Trans>
    );
  }
  const context = call.currentCall?.context;
  const here = (() => {
    if (!call.isInCall || !context) return false;
    const value = typeof context === 'string' ? (() => { try { return JSON.parse(context) as { serverId?: string; channelId?: string }; } catch { return {}; } })() : context;
    return value.serverId === serverId && value.channelId === channel.id;
  })();
  const join = async () => {
    if (!checkPermission(serverId, PERMISSIONS.CONNECT, channel.id)) {
      showErrorToast(t`You do not have permission to connect to this voice channel`);
      return;
    }
    setJoining(true);
    try {
      // No voice connection exists in this client yet: joining cannot succeed.
      showErrorToast(t`Failed to join call`);
    } finally {
      setJoining(false);
    }
  };
  const extra = count - SHOWN_AVATARS;
  const channelName = channel.name || t`Voice channel`;
  return (
    <section className="active-now" data-testid="active-now" aria-label={t`Active now`}>
      <header className="active-now__head">
        <strong>
          <Trans>Active now</Trans>
        </strong>
        {sharer ? (
          <span className="active-now__live">
            <Trans>Live</Trans>
          </span>
        ) : null}
      </header>
      <div className="active-now__channel">{channelName}</div>
      <div className="active-now__line">{line}</div>
      <div className="active-now__faces">
        {people.slice(0, SHOWN_AVATARS).map((p) => (
          <UserAvatar key={p.userId} user={{ id: p.userId, $id: p.userId, name: name(p), avatarUrl: p.avatarUrl ?? null }} size="sm" />
        ))}
        {extra > 0 ? <span className="active-now__more" data-testid="active-now-more">+{extra}</span> : null}
      </div>
      {here ? (
        <span className="active-now__here">
          <Trans>You're here</Trans>
        </span>
      ) : (
        <button type="button" className={buttonPrimary} disabled={joining} onClick={() => void join()}>
          {joining ? <Trans>Joining…</Trans> : <Trans>Join voice</Trans>}
        </button>
      )}
    </section>
  );
}
