// The data layer's realtime processors, one registration function per group.
// The realtime start-up calls them in the router's table order: channels (2),
// servers (3), permissions (10), session bundle (11), reconnection (20).
export { registerChannelProcessors } from './channelProcessor.ts';
export { registerServerProcessors } from './serverProcessor.ts';
export { registerPermissionProcessors } from './permissionProcessor.ts';
export { registerReadyProcessors } from './readyProcessor.ts';
export { registerReconnectProcessors } from './reconnectProcessor.ts';
export { setProcessorQueryClient, type Processor, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
export { setSocketLink, type SocketLink } from './socketLink.ts';
