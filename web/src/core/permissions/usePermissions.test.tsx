import { act, render, screen } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentServer } from '../servers/actions.ts';
import { resetServerStore, serverStoreState } from '../serverStore/index.ts';
import { useServerStore } from '../servers/useServerStore.ts';
import { signInAs } from '../testing/fakes.ts';
import { PERMISSIONS } from './model.ts';
import { resetPermissionStore, setPermissionSeeds, updateMyRoleIds } from './store.ts';
import { useHasPermission } from './usePermissions.ts';

function CanKick({ serverId }: { serverId: string }) {
  const { can, isLoading } = useHasPermission(serverId, PERMISSIONS.KICK_MEMBERS);
  return <p>{isLoading ? 'loading' : can ? 'can kick' : 'cannot kick'}</p>;
}

function ServerName() {
  const name = useServerStore((store) => store.currentServer?.name ?? 'none');
  const hasAction = useServerStore((store) => typeof store.createChannel === 'function');
  return <p>{`${name} ${hasAction ? 'with actions' : ''}`}</p>;
}

beforeEach(async () => {
  resetPermissionStore();
  resetServerStore();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await signInAs('u1');
});

describe('view hooks', () => {
  it('answer again when the seed changes', async () => {
    setPermissionSeeds({
      s1: { ownerId: 'x', roles: [{ id: 'r-mod', position: 1, permissions: PERMISSIONS.KICK_MEMBERS }], myRoleIds: [] },
    });
    const client = new QueryClient();
    render(
      <QueryClientProvider client={client}>
        <CanKick serverId="s1" />
      </QueryClientProvider>,
    );
    expect(await screen.findByText('cannot kick')).toBeTruthy();
    act(() => updateMyRoleIds('s1', ['r-mod']));
    expect(await screen.findByText('can kick')).toBeTruthy();
  });

  it('give views the server store state and its actions by name', async () => {
    render(<ServerName />);
    expect(screen.getByText('none with actions')).toBeTruthy();
    const server = { id: 's1', name: 'Guild', icon: null, banner: '', bannerUrl: '', category: '', tags: [] };
    act(() => {
      serverStoreState.servers = [server];
      serverStoreState._loadedServers.add('s1');
      setCurrentServer(server);
    });
    expect(await screen.findByText('Guild with actions')).toBeTruthy();
  });
});
