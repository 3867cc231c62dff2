// The realtime event router and the one shape of its processors. The socket
// service hands every server event to \`eventRouter\`; each feature registers
// its processors from its own folder (see PROCESSOR_GROUPS in
// core/realtime/initializeRealtime.ts for the table and its order).
export { EventRouter, eventRouter, type RouterContext } from './eventRouter.ts';
export { attach, resolveContext, setProcessorQueryClient, type Processor, type ProcessorContext, type ProcessorRouter } from './processors.ts';
export { setSocketLink, socketLink, type SocketLink } from './socketLink.ts';
export { refreshPermissionQueries } from './permissionQueries.ts';
