// Fixtures for the server tests: a JSON client with every method, an event publisher that records
// who was sent what, and a small community (an owner's server joined by a few members).
import type { EventPublisher } from "../src/realtime/publish.js";
import { client, signedInAccount, startBackend, type Answer } from "./helpers.js";

/** Every method, the token before the body (most calls here are signed in). */
export function rest(url: string) {
  const { call } = client(url);
  return (method: string, path: string, token: string, body?: unknown): Promise<Answer> => call(method, path, body, token);
}

export interface Sent {
  userId: string;
  event: string;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  payload: any;
}

/** Records every event per recipient, in order. */
export class EventRecorder implements EventPublisher {
  sent: Sent[] = [];

  publish(userIds: Iterable<string>, event: string, payload: Record<string, unknown>): void {
    for (const userId of userIds) this.sent.push({ userId, event, payload: structuredClone(payload) });
  }

  publishToServer(serverId: string, event: string, payload: Record<string, unknown>): void {
    this.sent.push({ userId: `server:${serverId}`, event, payload: structuredClone(payload) });
  }

  membershipChanged(): void {}

  checkSessions(): void {}

  named(event: string): Sent[] {
    return this.sent.filter((s) => s.event === event);
  }

  /** Who got `event`, sorted, optionally only those whose payload passes `where`. */
  recipients(event: string, where: (payload: Sent["payload"]) => boolean = () => true): string[] {
    return [...new Set(this.named(event).filter((s) => where(s.payload)).map((s) => s.userId))].sort();
  }

  clear(): void {
    this.sent = [];
  }
}

export interface Person {
  id: string;
  token: string;
}

/**
 * An owner's server on the back end at `url` with `memberCount` members who joined through its
 * invite code, and one signed-in outsider.
 */
export async function ownerServer(url: string, memberCount: number) {
  const api = client(url);
  const call = rest(url);
  const person = async (): Promise<Person> => {
    const { login } = await signedInAccount(api);
    return { id: login.profile.id, token: login.accessToken };
  };
  const owner = await person();
  const created = await call("POST", "/create_server", owner.token, { name: "Guild" });
  if (created.status !== 200) throw new Error(`create_server: ${JSON.stringify(created.body)}`);
  const serverId: string = created.body.server_id;
  const generalId: string = created.body.server_ready.channels[0].id;
  const members: Person[] = [];
  for (let i = 0; i < memberCount; i++) {
    const member = await person();
    const joined = await call("POST", "/join_server_by_invite", member.token, { invite_code: created.body.invite_code });
    if (joined.status !== 200) throw new Error(`join: ${JSON.stringify(joined.body)}`);
    members.push(member);
  }
  const outsider = await person();
  return { call, owner, members, outsider, serverId, generalId, person, inviteCode: created.body.invite_code as string };
}

/** An owner's server with `memberCount` members, its back end's events going to a recorder. */
export async function community(memberCount: number, env: Record<string, string> = {}) {
  const { backend, url } = await startBackend(env);
  const events = new EventRecorder();
  backend.ctx.events = events;
  const server = await ownerServer(url, memberCount);
  events.clear();
  return { backend, url, events, ...server };
}

export const sorted = (...ids: string[]) => [...ids].sort();
