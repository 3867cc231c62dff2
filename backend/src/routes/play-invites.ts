// Play invites: a reader of a message that carries a play-invite card joins it or leaves it. The
// changed card goes to every reader of the message as its new embeds. Game art paths have no
// pictures on this back end, so they answer 404 and the cards fall back to their plain forms.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { findUserById } from "../domain/accounts.js";
import { setMessageEmbeds } from "../domain/messageWrites.js";
import { channelViewers, findMessage, isDirectRow, messageAccess, messageNotFound, parseJson } from "../domain/messages.js";
import { notFound } from "../domain/servers.js";
import { badRequest } from "./input.js";

type InviteParams = { Params: { messageId: string } };

interface Player {
  id: string;
  name: string;
  avatarUrl: string | null;
}

/** The embeds with the user added to (or taken out of) the play invite's players. */
export function toggleJoined(embeds: Record<string, unknown>[], player: Player): Record<string, unknown>[] | null {
  const index = embeds.findIndex((embed) => embed.type === "play_invite");
  if (index < 0) return null;
  const invite = embeds[index]!;
  const joined = (Array.isArray(invite.joined) ? invite.joined : []) as Player[];
  const inside = joined.some((entry) => entry?.id === player.id);
  const next = inside ? joined.filter((entry) => entry?.id !== player.id) : [...joined, player];
  const copy = [...embeds];
  copy[index] = { ...invite, joined: next };
  return copy;
}

export function playInvitesRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  app.post<InviteParams>("/api/play-invites/:messageId/join", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const found = findMessage(db, request.params.messageId);
    if (!found) throw messageNotFound();
    let readers: string[];
    if (isDirectRow(found)) {
      if (found.sender_id !== userId && found.receiver_id !== userId) throw messageNotFound();
      readers = [found.sender_id, found.receiver_id];
    } else {
      const { row, access } = messageAccess(db, found.id, userId);
      if (!access.can("READ_MESSAGE_HISTORY", row.channel_id)) throw messageNotFound();
      readers = channelViewers(access.data, row.channel_id);
    }
    const user = findUserById(db, userId);
    const embeds = toggleJoined(parseJson<Record<string, unknown>[]>(found.embeds, []), {
      id: userId,
      name: user?.display_name ?? "Player",
      avatarUrl: null,
    });
    if (!embeds) throw badRequest("This message has no play invite.", "NOT_A_PLAY_INVITE");
    setMessageEmbeds(db, found.id, embeds);
    const invite = embeds.find((embed) => embed.type === "play_invite")!;
    ctx.events.publish(readers, "MESSAGE_EMBEDS_UPDATE", {
      messageId: found.id,
      channelId: found.channel_id,
      serverId: found.server_id,
      ...(isDirectRow(found) ? { isDirect: true, senderId: found.sender_id, receiverId: found.receiver_id } : {}),
      embeds,
    });
    return { success: true, joined: invite.joined };
  });

  const noArt = async () => {
    throw notFound("GAME_ART_NOT_FOUND", "No picture for this game.");
  };
  app.get("/api/game-art/steam/:steamAppId/:kind", noArt);
  app.get("/api/game-art/discord/:appId/:coverHash", noArt);
  app.get("/api/game-icon/:appId/:iconHash", noArt);
}
