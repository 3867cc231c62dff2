// User profiles: the fields beyond the account's names (avatar, banner, bio, colours, birthday,
// links), the short summary every list shows of a person, and the full profile as one viewer may
// see it: the birthday only when its owner made it public, the address only to its owner, the
// member data of a server only to someone who is in that server too.
import { isoTime, ownProfile, publicProfile, type UserRow } from "./accounts.js";
import type { AppContext } from "../context.js";
import { botFields, findBot } from "./bots.js";
import type { Database } from "../db/database.js";
import { parseJson } from "./messages.js";
import { presenceOf } from "./presence.js";

export interface ProfileRow {
  user_id: string;
  avatar_url: string;
  banner_url: string;
  bio: string;
  pronouns: string;
  accent_color: string;
  primary_color: string;
  secondary_color: string;
  birthday: string | null;
  birthday_public: 0 | 1;
  profile_effect_url: string;
  profile_effect_opacity: number | null;
  social_links: string;
  updated_at: number;
}

export const findProfile = (db: Database, userId: string) =>
  db.prepare("SELECT * FROM user_profiles WHERE user_id = ?").get(userId) as ProfileRow | undefined;

/** What every list shows of a person: names and avatar. */
export interface UserSummary {
  id: string;
  name: string;
  username: string;
  avatarUrl: string;
}

export function userSummaries(db: Database, userIds: Iterable<string>): Map<string, UserSummary> {
  const ids = [...new Set(userIds)];
  if (ids.length === 0) return new Map();
  const rows = db
    .prepare(
      `SELECT u.id, u.display_name AS name, u.username, COALESCE(p.avatar_url, '') AS avatarUrl
       FROM users u LEFT JOIN user_profiles p ON p.user_id = u.id
       WHERE u.id IN (SELECT value FROM json_each(?))`,
    )
    .all(JSON.stringify(ids)) as UserSummary[];
  return new Map(rows.map((row) => [row.id, row]));
}

export function userSummary(db: Database, userId: string): UserSummary {
  return userSummaries(db, [userId]).get(userId) ?? { id: userId, name: "Unknown User", username: "unknown", avatarUrl: "" };
}

/** The editable profile fields as the client reads them (empty when the user never set any). */
export function profileFields(row: ProfileRow | undefined, showBirthday: boolean) {
  return {
    avatarUrl: row?.avatar_url ?? "",
    bannerUrl: row?.banner_url ?? "",
    bio: row?.bio ?? "",
    pronouns: row?.pronouns ?? "",
    accentColor: row?.accent_color ?? "",
    primaryColor: row?.primary_color ?? "",
    secondaryColor: row?.secondary_color ?? "",
    birthday: showBirthday ? (row?.birthday ?? null) : null,
    birthdayPublic: row?.birthday_public === 1,
    profileEffectUrl: row?.profile_effect_url ?? "",
    profileEffectOpacity: row?.profile_effect_opacity ?? null,
    socialLinks: parseJson<unknown[]>(row?.social_links ?? "[]", []),
  };
}

/**
 * A user's profile as `viewerId` (null: someone not signed in) sees it: the account's public
 * record, the profile fields, and the presence the viewer may see.
 */
export function profileRecord(ctx: AppContext, user: UserRow, viewerId: string | null) {
  const own = viewerId === user.id;
  const row = findProfile(ctx.db, user.id);
  const presence = presenceOf(ctx).seenBy(user.id, viewerId);
  return {
    ...(own ? ownProfile(user) : publicProfile(user)),
    ...profileFields(row, own || row?.birthday_public === 1),
    registered: isoTime(user.created_at),
    recentActivities: [],
    isOnline: presence.isOnline,
    statusType: presence.statusType,
    statusText: presence.statusText,
    statusEmoji: presence.statusEmoji,
    lastSeen: presence.lastSeen,
    activityName: null,
    activityType: null,
    activityStartedAt: null,
    activityAppId: null,
    activityIconHash: null,
    avatarDecoration: null,
    avatarDecorationUrl: null,
    primaryTag: null,
    ...botFields(ctx, findBot(ctx.db, user.id), own),
  };
}

export type ProfileRecord = ReturnType<typeof profileRecord>;

/** The user's private notes, by the id of the user each is about. */
export function userNotes(db: Database, userId: string): Record<string, string> {
  const rows = db.prepare("SELECT target_id, note FROM user_notes WHERE user_id = ?").all(userId) as { target_id: string; note: string }[];
  return Object.fromEntries(rows.map((row) => [row.target_id, row.note]));
}

// --- profile changes ----------------------------------------------------------------------------

/** Changes the names (null keeps one) and stores the whole profile row. */
export function saveProfile(
  db: Database,
  userId: string,
  names: { displayName: string | null; username: string | null } | null,
  profile: Omit<ProfileRow, "user_id" | "updated_at" | "birthday_public"> & { birthday_public: number },
  now: number,
): void {
  db.transaction(() => {
    if (names) {
      db.prepare("UPDATE users SET display_name = COALESCE(?, display_name), username = COALESCE(?, username), updated_at = ? WHERE id = ?").run(
        names.displayName,
        names.username,
        now,
        userId,
      );
    }
    db.prepare(
      `INSERT INTO user_profiles (user_id, avatar_url, banner_url, bio, pronouns, accent_color, primary_color, secondary_color,
         birthday, birthday_public, profile_effect_url, profile_effect_opacity, social_links, updated_at)
       VALUES (@user_id, @avatar_url, @banner_url, @bio, @pronouns, @accent_color, @primary_color, @secondary_color,
         @birthday, @birthday_public, @profile_effect_url, @profile_effect_opacity, @social_links, @updated_at)
       ON CONFLICT (user_id) DO UPDATE SET avatar_url = excluded.avatar_url, banner_url = excluded.banner_url, bio = excluded.bio,
         pronouns = excluded.pronouns, accent_color = excluded.accent_color, primary_color = excluded.primary_color,
         secondary_color = excluded.secondary_color, birthday = excluded.birthday, birthday_public = excluded.birthday_public,
         profile_effect_url = excluded.profile_effect_url, profile_effect_opacity = excluded.profile_effect_opacity,
         social_links = excluded.social_links, updated_at = excluded.updated_at`,
    ).run({ user_id: userId, ...profile, updated_at: now });
  }).immediate();
}

export function setServerAvatar(db: Database, serverId: string, userId: string, url: string): void {
  db.prepare("UPDATE server_members SET server_avatar_url = ? WHERE server_id = ? AND user_id = ?").run(url, serverId, userId);
}

/** Stores the user's note about another user; an empty note removes it. */
export function saveNote(db: Database, userId: string, targetId: string, note: string, now: number): void {
  if (note === "") db.prepare("DELETE FROM user_notes WHERE user_id = ? AND target_id = ?").run(userId, targetId);
  else {
    db.prepare(
      `INSERT INTO user_notes (user_id, target_id, note, updated_at) VALUES (?, ?, ?, ?)
       ON CONFLICT (user_id, target_id) DO UPDATE SET note = excluded.note, updated_at = excluded.updated_at`,
    ).run(userId, targetId, note, now);
  }
}

// --- saved messages -----------------------------------------------------------------------------

export interface SavedRow {
  message_id: string;
  server_id: string | null;
  channel_id: string | null;
  other_user_id: string | null;
  content: string;
  author_id: string | null;
  author_name: string;
  author_avatar: string;
  attachments: string;
  message_created_at: number | null;
  saved_at: number;
}

/** A page of the user's saved messages, newest first, before the cursor (time, message id) when given. */
export function savedMessagePage(db: Database, userId: string, before: [number, string] | null, limit: number): SavedRow[] {
  return (
    before
      ? db
          .prepare(
            `SELECT * FROM saved_messages WHERE user_id = ? AND (saved_at < ? OR (saved_at = ? AND message_id < ?))
             ORDER BY saved_at DESC, message_id DESC LIMIT ?`,
          )
          .all(userId, before[0], before[0], before[1], limit)
      : db.prepare("SELECT * FROM saved_messages WHERE user_id = ? ORDER BY saved_at DESC, message_id DESC LIMIT ?").all(userId, limit)
  ) as SavedRow[];
}

export function findSavedMessage(db: Database, userId: string, messageId: string): SavedRow | undefined {
  return db.prepare("SELECT * FROM saved_messages WHERE user_id = ? AND message_id = ?").get(userId, messageId) as SavedRow | undefined;
}

export interface NewSavedMessage {
  messageId: string;
  serverId: string | null;
  channelId: string | null;
  otherUserId: string | null;
  content: string;
  authorId: string;
  authorName: string;
  authorAvatar: string;
  attachments: string;
  messageCreatedAt: number;
}

export function saveMessageCopy(db: Database, userId: string, copy: NewSavedMessage, now: number): SavedRow {
  return db
    .prepare(
      `INSERT INTO saved_messages (user_id, message_id, server_id, channel_id, other_user_id, content, author_id, author_name,
         author_avatar, attachments, message_created_at, saved_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING *`,
    )
    .get(
      userId,
      copy.messageId,
      copy.serverId,
      copy.channelId,
      copy.otherUserId,
      copy.content,
      copy.authorId,
      copy.authorName,
      copy.authorAvatar,
      copy.attachments,
      copy.messageCreatedAt,
      now,
    ) as SavedRow;
}

export function unsaveMessage(db: Database, userId: string, messageId: string): boolean {
  return db.prepare("DELETE FROM saved_messages WHERE user_id = ? AND message_id = ?").run(userId, messageId).changes > 0;
}
