// The publish grants last given to each user in a server channel, so that a rights change tells a
// real change of voice rights from a repeat.
import type { TrackSource } from "livekit-server-sdk";
import type { AppContext } from "../context.js";

/** Publish grants last given to each user in a server channel, to tell a real change from a repeat. */
const grants = new WeakMap<AppContext, Map<string, string>>();

export function grantsOf(ctx: AppContext): Map<string, string> {
  let map = grants.get(ctx);
  if (!map) grants.set(ctx, (map = new Map()));
  return map;
}

export const grantKey = (sources: TrackSource[]) => [...sources].sort().join(",");

/** Notes the publish sources a user's media token carries for a server channel. */
export function rememberVoiceGrants(ctx: AppContext, userId: string, sources: TrackSource[]): void {
  grantsOf(ctx).set(userId, grantKey(sources));
}
