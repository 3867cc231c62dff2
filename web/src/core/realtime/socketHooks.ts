// The session's door to the realtime socket service: it connects when a
// session starts and disconnects when it ends. Kept apart so the session
// layer depends on these two operations only.
import { socketService } from './socketService.ts';

/** Opens the realtime connection for the signed-in user. */
export function connect(userId: string): void {
  socketService.connect(userId);
}

/** Closes the realtime connection. */
export function disconnect(): void {
  socketService.disconnect();
}
