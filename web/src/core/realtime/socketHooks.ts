// The session's door to the realtime socket service: it connects when a
// session starts and disconnects when it ends. The service registers itself
// here when its module loads (the application root and the realtime start-up
// import it), so the session layer does not load the socket stack itself, and
// a page without the realtime layer (the web build's separate sign-in page)
// opens no connection.

export interface SessionSocket {
  connect(userId: string): unknown;
  disconnect(): void;
}

let service: SessionSocket | null = null;

export function registerSessionSocket(socket: SessionSocket | null): void {
  service = socket;
}

/** Opens the realtime connection for the signed-in user. */
export function connect(userId: string): void {
  service?.connect(userId);
}

/** Closes the realtime connection. */
export function disconnect(): void {
  service?.disconnect();
}
