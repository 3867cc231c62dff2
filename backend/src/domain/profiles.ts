// User profiles: the fields beyond the account's names (avatar, banner, bio, colours, birthday,
// links), the short summary every list shows of a person, and the full profile as one viewer may
// see it: the birthday only when its owner made it public, the address only to its owner, the
// member data of a server only to someone who is in that server too.
import { isoTime, ownProfile, publicProfile, type UserRow } from "../auth/accounts.js";
import type { AppContext } from "../context.js";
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
  };
}

export type ProfileRecord = ReturnType<typeof profileRecord>;

/** The user's private notes, by the id of the user each is about. */
export function userNotes(db: Database, userId: string): Record<string, string> {
  const rows = db.prepare("SELECT target_id, note FROM user_notes WHERE user_id = ?").all(userId) as { target_id: string; note: string }[];
  return Object.fromEntries(rows.map((row) => [row.target_id, row.note]));
}
