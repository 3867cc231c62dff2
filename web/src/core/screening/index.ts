// Membership screening and the join-error texts: other subsystems import from here.
export { formatJoinError } from './joinErrors.ts';
export {
  acceptScreening,
  approveUser,
  bulkCheck,
  checkStatus,
  fetchPending,
  needsScreening,
  reset,
  serverScreeningState,
  setStatus,
  useServerScreeningStore,
  type PendingMember,
  type ServerScreeningState,
  type ServerScreeningView,
} from './screeningStore.ts';
export { checkScreeningStatuses, joinErrorText, removePendingMember, setScreeningStatus } from './screeningHooks.ts';
export { screeningRuleLines, showsScreeningGate, type ScreenedServer } from './gate.ts';
