// The server store's state and the client nonces: the small door that the
// data features (messages, members, friends, unread, presence, permissions)
// read the servers through without importing their actions and processors.
// `core/servers/` re-exports all of it.
export * from './state.ts';
export * from './nonces.ts';
export { registerServerStoreActions, serverStoreExtraActions } from './extraActions.ts';
