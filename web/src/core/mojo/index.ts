// Reputation points ("Mojo"): the rules, the signed-in user's summary and the ways to earn.
export * from './rules.ts';
export {
  applyMojoAward,
  dismissStrip,
  loadMojo,
  MOJO_STRIP_KEY_PREFIX,
  mojoState,
  readMojoSummary,
  reloadMojoSummaryIfLoaded,
  resetMojo,
  useMojo,
  type MojoState,
} from './store.ts';
export { firstVoiceChannelPath, mojoRows, useMojoRows, type MojoRow } from './rows.ts';
