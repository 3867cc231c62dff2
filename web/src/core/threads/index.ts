// Forum posts: the store of post listings, posts with their messages and
// post categories, its REST actions, read hooks and realtime processor, and
// the rules the forum views share (category hue, post rights, relative time).
export * from './state.ts';
export * from './actions.ts';
export * from './hooks.ts';
export * from './rules.ts';
export { registerThreadProcessors } from './processor.ts';
