// The dedicated worker that paces the socket's heartbeats (see heartbeatPacer.ts).
import { createHeartbeatPacer, type BeatMessage } from './heartbeatPacer.ts';

const scope = self as unknown as {
  postMessage(message: BeatMessage): void;
  onmessage: ((event: MessageEvent) => void) | null;
};

const pace = createHeartbeatPacer((message) => scope.postMessage(message));
scope.onmessage = (event) => pace(event.data);
