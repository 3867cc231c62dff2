// Names for the channel and role tokens of a server's message text: channels
// from the server's channel list, roles from its role list (a list or its
// JSON text). Without a server both answer nothing.
import { useCallback } from 'react';
import { useSnapshot } from 'valtio';
import { parseMaybeJson } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';

export function useServerResolvers(serverId: string | null | undefined) {
  const store = useSnapshot(serverStoreState);
  const channels = serverId ? store.serverChannels[serverId] : undefined;
  const server = serverId ? store.servers.find((entry) => entry.id === serverId) : undefined;
  const rawRoles = server?.custom_roles;
  const channelResolver = useCallback(
    (channelId: string) => {
      const channel = channels?.find((entry) => entry.id === channelId);
      return channel ? { name: channel.name, type: channel.type } : null;
    },
    [channels],
  );
  const roleResolver = useCallback(
    (roleId: string) => {
      const roles = parseMaybeJson(rawRoles);
      if (!Array.isArray(roles)) return null;
      const role = roles.find((entry) => (entry as { id?: unknown })?.id === roleId) as { name?: unknown; color?: unknown } | undefined;
      return role && typeof role.name === 'string' ? { name: role.name, color: typeof role.color === 'string' ? role.color : null } : null;
    },
    [rawRoles],
  );
  return { channelResolver, roleResolver };
}
