// The content of each pane kind, framed with its pane context, text size and
// an error boundary of its own.
import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { ErrorBoundary } from '../../core/ErrorBoundary.tsx';
import { getCachedProfile, fetchUserProfile } from '../../core/profiles/index.ts';
import { fetchChannels, serverStoreState } from '../../core/servers/index.ts';
import { ChannelContent } from '../../conversations/channel/ChannelContent.tsx';
import { PinnedMessagesPanel } from '../../conversations/channel/PinnedMessagesPanel.tsx';
import { PaneProvider } from '../../messaging/index.ts';
import { buttonSecondary } from '../../shell/ui/index.ts';
import { ContentHostSlot } from '../../shell/layout/contentHost.tsx';
import { parseSpec, type PaneSpec } from '../spec.ts';
import { useWorkspaceStore } from '../store.ts';
import { DmPaneContent } from './DmPane.tsx';
import { FriendsPaneContent } from './FriendsPane.tsx';
import { NotesPane } from './NotesPane.tsx';
import { usePaneTitle, type PaneHandle } from './paneTitle.ts';

export const ZOOM_LEVELS = [0.9, 1, 1.1, 1.25] as const;

export interface PaneProps {
  pane: PaneHandle;
  component: string;
  params: unknown;
  host: HTMLElement;
  onClose: () => void;
}

function useServerChannel(serverId: string, channelId: string) {
  const store = useSnapshot(serverStoreState);
  const channels = store.serverChannels[serverId];
  const loaded = channels !== undefined;
  useEffect(() => {
    if (!loaded) fetchChannels(serverId).catch(() => {});
  }, [serverId, loaded]);
  const channel = channels?.find((entry) => entry.id === channelId) ?? null;
  const server = store.servers.find((entry) => entry.id === serverId) ?? null;
  return { channel, server, loaded };
}

function ChannelPane({ pane, spec }: { pane: PaneHandle; spec: Extract<PaneSpec, { kind: 'channel' }> }) {
  const { t } = useLingui();
  const { channel, server, loaded } = useServerChannel(spec.serverId, spec.channelId);
  usePaneTitle(pane, channel ? `#${channel.name}` : t`Channel`);
  if (!channel) {
    return <p className="ws-pane__message">{loaded ? <Trans>This channel is no longer available.</Trans> : <Trans>Loading channel…</Trans>}</p>;
  }
  return <ChannelContent channel={channel as never} serverName={server?.name ?? ''} />;
}

function PinsPane({ pane, spec, onClose }: { pane: PaneHandle; spec: Extract<PaneSpec, { kind: 'pins' }>; onClose: () => void }) {
  const { t } = useLingui();
  const { channel } = useServerChannel(spec.serverId, spec.channelId);
  usePaneTitle(pane, channel ? t`Pins · #${channel.name}` : t`Pinned messages`);
  return <PinnedMessagesPanel open channelId={spec.channelId} serverId={spec.serverId} onClose={onClose} layout="pane" />;
}

function DmPane({ pane, spec }: { pane: PaneHandle; spec: Extract<PaneSpec, { kind: 'dm' }> }) {
  const { t } = useLingui();
  const [profile, setProfile] = useState(() => getCachedProfile(spec.userId));
  useEffect(() => {
    if (profile) return;
    let live = true;
    fetchUserProfile(spec.userId)
      .then((found) => live && setProfile(found))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [spec.userId, profile]);
  const name = profile?.name || profile?.username || null;
  usePaneTitle(pane, name ? `@${name}` : t`Direct message`);
  return <DmPaneContent userId={spec.userId} name={name} />;
}

function SimplePane({ pane, title, children }: { pane: PaneHandle; title: string; children: ReactNode }) {
  usePaneTitle(pane, title);
  return <>{children}</>;
}

function PaneBody({ pane, component, params, host, onClose }: PaneProps) {
  const { t } = useLingui();
  if (component === 'main') {
    return (
      <SimplePane pane={pane} title={t`Main view`}>
        <ContentHostSlot host={host} />
      </SimplePane>
    );
  }
  const spec = parseSpec((params as { spec?: unknown } | null)?.spec);
  if (!spec || spec.kind !== component) return <p className="ws-pane__message"><Trans>This pane ran into a problem.</Trans></p>;
  switch (spec.kind) {
    case 'channel':
      return <ChannelPane pane={pane} spec={spec} />;
    case 'dm':
      return <DmPane pane={pane} spec={spec} />;
    case 'pins':
      return <PinsPane pane={pane} spec={spec} onClose={onClose} />;
    case 'friends':
      return (
        <SimplePane pane={pane} title={t`Friends`}>
          <FriendsPaneContent />
        </SimplePane>
      );
    case 'notes':
      return (
        <SimplePane pane={pane} title={t`Notes`}>
          <NotesPane />
        </SimplePane>
      );
  }
}

/** One pane: its context, text size and error boundary around the content. */
export function PaneFrame(props: PaneProps) {
  const zoom = useWorkspaceStore((state) => state.paneSettings[props.pane.id]?.zoom ?? 1);
  const main = props.component === 'main';
  const style: CSSProperties | undefined = zoom === 1 ? undefined : ({ zoom } as CSSProperties);
  return (
    <PaneProvider paneId={props.pane.id} secondary={!main}>
      <div className="ws-pane" style={style} data-pane-id={props.pane.id} data-testid="workspace-pane">
        <ErrorBoundary
          name="WorkspacePane"
          fallback={(_error, reset) => (
            <div className="ws-pane__message" role="alert">
              <p>
                <Trans>This pane ran into a problem.</Trans>
              </p>
              <button type="button" className={buttonSecondary} onClick={reset}>
                <Trans>Try again</Trans>
              </button>
              {!main && (
                <button type="button" className={buttonSecondary} onClick={props.onClose}>
                  <Trans>Close pane</Trans>
                </button>
              )}
            </div>
          )}
        >
          <PaneBody {...props} />
        </ErrorBoundary>
      </div>
    </PaneProvider>
  );
}
