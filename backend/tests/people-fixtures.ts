// Fixtures for the people tests: a back end whose events reach real sockets (presence leaves at
// once, nothing is held back for a resume), people with names, sockets on demand, a shared server
// and friendships made through the public endpoints.
import { client, signedInAccount, startBackend } from "./helpers.js";
import type { BackendOptions } from "../src/server.js";
import { authenticatedSocket, type TestSocket } from "./realtime-helpers.js";
import { rest } from "./server-fixtures.js";

export interface Someone {
  id: string;
  token: string;
  username: string;
  name: string;
  sessionId: string;
}

export async function town(env: Record<string, string> = {}, options: BackendOptions = {}) {
  const { backend, url } = await startBackend({ VELMOR_PRESENCE_OFFLINE_GRACE: "0", VELMOR_REALTIME_RESUME_HOLD: "0", ...env }, options);
  const api = client(url);
  const call = rest(url);
  let count = 0;
  const person = async (name = `Person ${++count}`): Promise<Someone> => {
    const { account, login } = await signedInAccount(api, { name });
    return { id: login.profile.id, token: login.accessToken, username: account.username, name, sessionId: login.sessionId };
  };
  // Typed as a tuple so tests can destructure the few they asked for.
  const people = async (n: number) => {
    const list: Someone[] = [];
    for (let i = 0; i < n; i++) list.push(await person());
    return list as Someone[] & [Someone, Someone, Someone, Someone, Someone];
  };
  const connect = async (who: Someone): Promise<TestSocket> => (await authenticatedSocket(url, who.token)).socket;

  /** A server owned by the first, joined by the others; answers its id and default channel. */
  const server = async (owner: Someone, ...members: Someone[]) => {
    const created = await call("POST", "/create_server", owner.token, { name: "Hall" });
    for (const member of members) {
      const joined = await call("POST", "/join_server_by_invite", member.token, { invite_code: created.body.invite_code });
      if (joined.status !== 200) throw new Error(`join: ${JSON.stringify(joined.body)}`);
    }
    return { serverId: created.body.server_id as string, channelId: created.body.server_ready.channels[0].id as string };
  };

  const befriend = async (a: Someone, b: Someone) => {
    const asked = await call("POST", "/friends/add", a.token, { friendId: b.id, message: "" });
    if (asked.status !== 200) throw new Error(`friends/add: ${JSON.stringify(asked.body)}`);
    const accepted = await call("POST", "/friends/requests/accept", b.token, { senderId: a.id });
    if (accepted.status !== 200) throw new Error(`accept: ${JSON.stringify(accepted.body)}`);
  };

  const dm = (from: Someone, to: Someone, body: Record<string, unknown> = {}) =>
    call("POST", "/send_message", from.token, { isDirect: true, receiverId: to.id, content: "hello", ...body });

  return { backend, url, api, call, person, people, connect, server, befriend, dm };
}
