// Opening a server: the requests its first screen needs, sent together, and
// the rail's early request for the channel a resting pointer points at.
export { cancelServerHover, endServerOpen, HOVER_REST_MS, hoverServer, isServerOpening, resetServerOpen, serverViewShown, startServerOpen, takeEarlyMemberWindow, type ServerOpen } from './openRequests.ts';
