// What task views read of the stores: the task store, the signed-in user and
// the loaded member list of the open server.
import { useSnapshot } from 'valtio';
import { authState } from '../auth/index.ts';
import { serverStoreState } from '../servers/index.ts';
import { taskState } from './state.ts';

export function useTaskState() {
  return useSnapshot(taskState);
}

export function useMyUserId(): string | null {
  const { user } = useSnapshot(authState);
  return user ? user.$id || user.id || null : null;
}

export function useLoadedMembers() {
  return useSnapshot(serverStoreState).serverMembers;
}
