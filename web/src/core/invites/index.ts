// The invite requests, one per route of the back end's invite family: the
// server an invite code opens (signed in or not), joining by a code, and a
// server's own code (reading it, making a new one). The server store's
// actions keep the store in step with the codes; the invite page uses the
// first two directly.
import { API_ENDPOINTS, apiFetch, withQuery } from '../api/index.ts';
import type { Json } from '../records/index.ts';

/** The server behind an invite code; the token is sent when there is one. */
export function requestInvitePreview(inviteCode: string): Promise<unknown> {
  return apiFetch(withQuery(API_ENDPOINTS.GET_SERVER_BY_INVITE, { invite_code: inviteCode }), { auth: 'optional' });
}

/** Joins the server of an invite code (with the screening answers a join may carry). */
export async function requestJoinByInvite(body: Json): Promise<Json> {
  return (await apiFetch<Json>(API_ENDPOINTS.JOIN_SERVER_BY_INVITE, { method: 'POST', body })) ?? {};
}

/** A server's current invite code. */
export function requestInviteCode(serverId: string): Promise<Json | undefined> {
  return apiFetch<Json>(withQuery(API_ENDPOINTS.GET_INVITE_CODE, { server_id: serverId }));
}

/** Makes a new invite code for a server. */
export function refreshInviteCode(serverId: string): Promise<Json | undefined> {
  return apiFetch<Json>(API_ENDPOINTS.REFRESH_INVITE_CODE, { method: 'POST', body: { server_id: serverId } });
}
