// The friends store (friends, requests, blocks, the direct conversations and
// the open conversation) alone: the narrow door the direct messages read it
// through. `core/friends/` re-exports all of it.
export * from './state.ts';
