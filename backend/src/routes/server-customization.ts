// How a server looks and what its members can wear: the customization of its panels and the tag
// definitions. Both are changed only with MANAGE_SERVER (owner and additional admins pass every
// check) and every change lands in the audit log. Members get a new customization through a
// "SERVER_READY" of the server, and tag definitions through their three events; deleting a tag
// takes it off everyone who wore it.
import multipart from "@fastify/multipart";
import type { FastifyInstance, FastifyRequest } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { recordAuditEntry } from "../domain/audit.js";
import { customizationRefusal, saveServerCustomization, serverCustomization, type Customization } from "../domain/serverCustomization.js";
import { publishToMembers } from "../domain/serverEvents.js";
import { buildServerReady } from "../domain/sessionBundle.js";
import { memberIds, notFound, serverAccess } from "../domain/servers.js";
import { createServerTag, deleteServerTag, findServerTag, serverTagCount, tagDefinitionRecord, updateServerTag, wearersOfTag } from "../domain/serverTags.js";
import { memberRowChanged } from "../realtime/people.js";
import { optionalUploadReceiver } from "./files.js";
import { badRequest, bodyOf } from "./input.js";

type ServerParams = { Params: { serverId: string } };
type TagParams = { Params: { serverId: string; tagId: string } };

const TAG_NAME_MAX = 6;
const TAG_ICON_MAX_BYTES = 2 * 1024 * 1024;
const TAG_ICON_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp"];
const TAG_COLOR = /^#(?:[0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;
const TAG_POSITION_MAX = 10_000;

interface TagFields {
  name?: string;
  color?: string;
  position?: number;
}

/** The tag form's text fields, each checked; missing fields stay missing. */
function tagFields(fields: Record<string, string>): TagFields {
  const out: TagFields = {};
  if (fields.name !== undefined) {
    const name = fields.name.trim();
    const length = [...name].length;
    if (length < 1 || length > TAG_NAME_MAX) throw badRequest(`A tag name is 1 to ${TAG_NAME_MAX} characters.`, "INVALID_TAG_NAME");
    out.name = name;
  }
  if (fields.color !== undefined) {
    const color = fields.color.trim();
    if (!TAG_COLOR.test(color)) throw badRequest("A tag colour is a hex colour such as #dc4a50.", "INVALID_TAG_COLOR");
    out.color = color;
  }
  if (fields.position !== undefined) {
    const position = Number(fields.position);
    if (!Number.isInteger(position) || position < 0 || position > TAG_POSITION_MAX) {
      throw badRequest(`"position" is a whole number from 0 to ${TAG_POSITION_MAX}.`);
    }
    out.position = position;
  }
  return out;
}

export async function serverCustomizationRoutes(app: FastifyInstance, ctx: AppContext): Promise<void> {
  const { db } = ctx;
  await app.register(multipart, { limits: { files: 1, fields: 8, fieldSize: 1024, parts: 10, headerPairs: 100 } });
  const auth = requireAuth(ctx);
  const receive = optionalUploadReceiver(app, ctx);

  /** Every member gets the server's entry again, with its customization and tags. */
  const readyForMembers = (serverId: string) => {
    for (const userId of memberIds(db, serverId)) {
      const entry = buildServerReady(db, serverId, userId);
      if (entry) ctx.events.publish([userId], "SERVER_READY", { serverId, serverEntry: entry });
    }
  };

  /** The caller and their access to the server in the path, once they are known to manage it. */
  const serverManager = (request: FastifyRequest<ServerParams>) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_SERVER");
    return { userId, access, serverId: access.server.id };
  };
  /** The path's tag on a server the caller manages. */
  const managedTag = (request: FastifyRequest<TagParams>) => {
    const manager = serverManager(request);
    const existing = findServerTag(db, manager.serverId, request.params.tagId);
    if (!existing) throw notFound("TAG_NOT_FOUND", "This server has no such tag.");
    return { ...manager, existing };
  };

  // --- customization -------------------------------------------------------------------------

  app.get<ServerParams>("/api/servers/:serverId/customization", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    return { success: true, customization: serverCustomization(db, access.server.id) };
  });

  app.put<ServerParams>("/api/servers/:serverId/customization", { preHandler: auth }, async (request) => {
    const { userId, access, serverId } = serverManager(request);
    const body = bodyOf(request);
    const changes: Customization = {};
    for (const [field, value] of Object.entries(body)) {
      const refusal = customizationRefusal(field, value);
      if (refusal) throw badRequest(refusal, "INVALID_CUSTOMIZATION");
      changes[field] = typeof value === "string" ? value.trim() : (value as number);
    }
    const before = serverCustomization(db, serverId);
    const changed = Object.keys(changes).filter((field) => before[field] !== changes[field]);
    if (changed.length === 0) return { success: true, customization: before };
    const after = db.transaction(() => {
      const saved = saveServerCustomization(db, serverId, changes, Date.now());
      recordAuditEntry(db, {
        serverId,
        actorId: userId,
        action: "server_customization_update",
        targetType: "server",
        targetId: serverId,
        targetName: access.server.name,
        changes: changed.map((key) => ({ key, old_value: before[key], new_value: saved[key] })),
      });
      return saved;
    })();
    readyForMembers(serverId);
    return { success: true, customization: after };
  });

  // --- tag definitions -----------------------------------------------------------------------

  const iconRule = (serverId: string, check: (fields: Record<string, string>) => void) => ({
    area: "servers" as const,
    maxBytes: TAG_ICON_MAX_BYTES,
    accepts: (mime: string) => TAG_ICON_TYPES.includes(mime),
    place: { server_id: serverId, channel_id: null, recipient_id: null },
    checkFields: check,
  });
  const iconUrl = (storedName: string) => `${ctx.publicUrl()}/files/servers/${storedName}`;

  app.post<ServerParams>("/api/servers/:serverId/tags", { preHandler: auth }, async (request, reply) => {
    const { userId, serverId } = serverManager(request);
    let given: TagFields = {};
    const { upload } = await receive(
      request,
      userId,
      iconRule(serverId, (fields) => {
        given = tagFields(fields);
        if (given.name === undefined) throw badRequest(`A tag name is 1 to ${TAG_NAME_MAX} characters.`, "INVALID_TAG_NAME");
      }),
    );
    const tag = db.transaction(() => {
      const id = createServerTag(
        db,
        serverId,
        { name: given.name!, color: given.color ?? "", iconUrl: upload ? iconUrl(upload.stored_name) : "", position: given.position ?? serverTagCount(db, serverId) },
        Date.now(),
      );
      const record = tagDefinitionRecord(findServerTag(db, serverId, id)!);
      recordAuditEntry(db, {
        serverId,
        actorId: userId,
        action: "server_tag_create",
        targetType: "server_tag",
        targetId: id,
        targetName: record.name,
        changes: [
          { key: "name", new_value: record.name },
          { key: "color", new_value: record.color },
        ],
      });
      return record;
    })();
    publishToMembers(ctx, serverId, "SERVER_TAG_DEFINITION_CREATE", tag);
    reply.code(201);
    return { success: true, tag };
  });

  app.patch<TagParams>("/api/servers/:serverId/tags/:tagId", { preHandler: auth }, async (request) => {
    const { userId, serverId, existing } = managedTag(request);
    let given: TagFields = {};
    const { upload } = await receive(
      request,
      userId,
      iconRule(serverId, (fields) => {
        given = tagFields(fields);
      }),
    );
    const before = tagDefinitionRecord(existing);
    const tag = db.transaction(() => {
      updateServerTag(db, serverId, existing.id, { ...given, ...(upload ? { iconUrl: iconUrl(upload.stored_name) } : {}) }, Date.now());
      const record = tagDefinitionRecord(findServerTag(db, serverId, existing.id)!);
      const changes = (["name", "color", "iconUrl", "position"] as const)
        .filter((key) => before[key] !== record[key])
        .map((key) => ({ key, old_value: before[key], new_value: record[key] }));
      recordAuditEntry(db, { serverId, actorId: userId, action: "server_tag_update", targetType: "server_tag", targetId: existing.id, targetName: record.name, changes });
      return record;
    })();
    publishToMembers(ctx, serverId, "SERVER_TAG_DEFINITION_UPDATE", tag);
    // Wearers' rows and messages show the tag's name and colour.
    for (const wearer of wearersOfTag(db, serverId, existing.id)) memberRowChanged(ctx, wearer);
    return { success: true, tag };
  });

  app.delete<TagParams>("/api/servers/:serverId/tags/:tagId", { preHandler: auth }, async (request) => {
    const { userId, serverId, existing } = managedTag(request);
    const wearers = db.transaction(() => {
      const who = wearersOfTag(db, serverId, existing.id);
      deleteServerTag(db, serverId, existing.id);
      recordAuditEntry(db, {
        serverId,
        actorId: userId,
        action: "server_tag_delete",
        targetType: "server_tag",
        targetId: existing.id,
        targetName: existing.name,
        details: { wearersCleared: who.length },
      });
      return who;
    })();
    publishToMembers(ctx, serverId, "SERVER_TAG_DEFINITION_DELETE", { serverId, tagId: existing.id });
    for (const wearer of wearers) {
      ctx.events.publishToServer(serverId, "SERVER_MEMBER_SERVER_TAG_UPDATE", {
        serverId,
        userId: wearer,
        serverTagId: null,
        serverTag: null,
        serverTagColor: null,
        serverTagEmoji: null,
      });
      memberRowChanged(ctx, wearer);
    }
    return { success: true };
  });
}
