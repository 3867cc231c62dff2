// What the processors send on the realtime socket. The socket service plugs
// itself in at start-up (`setSocketLink`); until it does, nothing is sent.

export interface SocketLink {
  /** Sends an event (the service adds the access token). */
  emit(event: string, payload: Record<string, unknown>): void;
  /** Tells the back end which server the user is looking at (sent without a token). */
  setActiveServer(serverId: string | null): void;
}

const idle: SocketLink = { emit() {}, setActiveServer() {} };
let link: SocketLink = idle;

export function setSocketLink(next: SocketLink | null): void {
  link = next ?? idle;
}

export function socketLink(): SocketLink {
  return link;
}
