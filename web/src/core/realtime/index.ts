// The realtime layer's public module: every other subsystem imports from here.
export {
  normalizeAvatar,
  SocketService,
  socketService,
  socketState,
  useSocketState,
  type SocketClock,
  type SocketListener,
  type SocketRouter,
  type SocketServiceOptions,
  type SocketStateView,
  type SocketStatus,
} from './socketService.ts';
export { SOCKET_EVENTS, SOCKET_EVENT_NAMES, isSocketEvent, type SocketEventKey, type SocketEventName } from './socketEvents.ts';
export { ReconnectBackoff, type BackoffOptions } from './reconnectBackoff.ts';
export { EventRouter, eventRouter, type Processor, type RouterContext } from '../router/index.ts';
export { appUpdateNotice, registerAppUpdateProcessors, type AppUpdateNotice } from './appUpdateProc.ts';
export { useSocket, type UseSocket } from './useSocket.ts';
export { connectionLost, shellSocket, type ShellSocket } from './shellSocket.ts';
