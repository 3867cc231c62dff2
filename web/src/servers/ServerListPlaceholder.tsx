// Stand-in for the server rail until the servers feature brings it: the
// home button that opens the direct messages, and the user's servers from the
// store with their menu. The real rail replaces this file.
import type { MouseEvent } from 'react';
import { useNavigate } from 'react-router';
import { useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { resolveChannelForServer } from '../shell/navigation.ts';
import { serverStoreState, type ServerRecord } from '../shell/neighbours/dataLayer.ts';
import { HouseGlyph, ServerIcon } from '../shell/ui/index.ts';
import './serverListPlaceholder.css';

export interface ServerListProps {
  onServerContextMenu: (event: MouseEvent, server: ServerRecord) => void;
  onDmToggleClick: (event: MouseEvent) => void;
  dmNotifications: Record<string, number>;
}

export function ServerList({ onServerContextMenu, onDmToggleClick }: ServerListProps) {
  const { servers, currentServer } = useSnapshot(serverStoreState);
  const navigate = useNavigate();
  const { t } = useLingui();
  const open = (server: ServerRecord) => {
    const channelId = resolveChannelForServer(server.id);
    navigate(channelId ? `/servers/${server.id}/channels/${channelId}` : `/servers/${server.id}`);
  };
  return (
    <nav className="rail-standin" data-edit-region="rail" aria-label={t`Servers`} data-testid="server-rail">
      <button
        type="button"
        className="rail-standin__item"
        aria-label={t`Direct messages`}
        data-tip={t`Direct messages`}
        data-tip-pos="right"
        onClick={(event) => {
          navigate('/dashboard');
          onDmToggleClick(event);
        }}
      >
        <HouseGlyph size={22} />
      </button>
      {servers.map((server) => (
        <button
          key={server.id}
          type="button"
          className={server.id === currentServer?.id ? 'rail-standin__item rail-standin__item--current' : 'rail-standin__item'}
          aria-label={server.name}
          data-tip={server.name}
          data-tip-pos="right"
          data-testid="rail-server"
          onClick={() => open(server as ServerRecord)}
          onContextMenu={(event) => onServerContextMenu(event, server as ServerRecord)}
        >
          <ServerIcon server={server} size="md" />
        </button>
      ))}
    </nav>
  );
}
