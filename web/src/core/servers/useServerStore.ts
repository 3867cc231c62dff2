// The view hook over the server store: state fields and actions by name (an
// action wins over a field of the same name), optionally through a selector.
// Only the fields a view reads make it re-render.
import { useMemo } from 'react';
import { useSnapshot } from 'valtio';
import { unreadActions } from '../unread/index.ts';
import { serverActions } from './actions.ts';
import { serverStoreExtraActions, serverStoreState, type ServerStoreState } from '../serverStore/index.ts';

type Snapshot = ReturnType<typeof useSnapshot<ServerStoreState>>;
export type ServerStoreView = Omit<Snapshot, keyof typeof serverActions | keyof typeof unreadActions> &
  typeof serverActions &
  typeof unreadActions;

function combine(snapshot: Snapshot): ServerStoreView {
  const extraActions = serverStoreExtraActions();
  return new Proxy({} as ServerStoreView, {
    get(_target, key) {
      if (typeof key === 'string' && key in serverActions) return serverActions[key as keyof typeof serverActions];
      if (typeof key === 'string' && key in unreadActions) return unreadActions[key as keyof typeof unreadActions];
      if (typeof key === 'string' && key in extraActions) return extraActions[key];
      return Reflect.get(snapshot, key);
    },
    has(_target, key) {
      return key in serverActions || key in unreadActions || key in extraActions || key in snapshot;
    },
  });
}

export function useServerStore(): ServerStoreView;
export function useServerStore<T>(selector: (store: ServerStoreView) => T): T;
export function useServerStore<T>(selector?: (store: ServerStoreView) => T): T | ServerStoreView {
  const snapshot = useSnapshot(serverStoreState);
  const view = useMemo(() => combine(snapshot), [snapshot]);
  return selector ? selector(view) : view;
}
