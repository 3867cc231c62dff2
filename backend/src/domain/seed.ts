// Demo data so a newcomer sees a working client at once: one verified account and one server it
// owns with its "@everyone" role and a "general" text channel holding a welcome message. Running it again finds what exists
// and adds only what is missing; an existing account keeps its password.
import { hashPassword } from "../auth/password.js";
import type { Config } from "../config.js";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { insertMessage, nextMessageTime } from "./messages.js";
import { setInterestTags, setStarterServer } from "./onboarding.js";
import { createServer, DEFAULT_CHANNEL_NAME, ensureEveryoneRole, insertChannel, repairDefaultChannel } from "./serverWrites.js";

export const DEMO_ACCOUNT = {
  email: "demo@velmor.local",
  username: "demo",
  displayName: "Demo",
  birthYear: 2000,
} as const;
export const DEMO_SERVER_NAME = "Velmor Lounge";
export const DEMO_CHANNEL_NAME = DEFAULT_CHANNEL_NAME;
export const DEMO_WELCOME = `Welcome to ${DEMO_SERVER_NAME}! Say hello, reply to a message or add a reaction.`;

/**
 * Public servers the first-run steps offer by interest; the first is the starter server that a
 * new English-speaking user joins.
 */
export const ONBOARDING_SERVERS = [
  { name: "Velmor Commons", description: "Say hi, find a squad, share a clip.", interests: ["hangout", "gaming", "memes"], starterFor: "en" },
  { name: "Pixel Studio", description: "Drawing, music and everything people make.", interests: ["art", "music"], starterFor: null },
  { name: "Night Owl Study Hall", description: "Quiet focus rooms and tech talk.", interests: ["study", "tech"], starterFor: null },
] as const;

export interface SeedResult {
  user: { id: string; email: string; username: string; created: boolean };
  server: { id: string; name: string; created: boolean };
  onboardingServers: { id: string; name: string }[];
}

export async function seed(db: Database, config: Pick<Config, "demoPassword">): Promise<SeedResult> {
  // Hashing is asynchronous and slow; do it before the transaction so the write lock is short.
  const passwordHash = await hashPassword(config.demoPassword);

  return db
    .transaction((): SeedResult => {
      const now = Date.now();
      let userCreated = false;
      let user = db
        .prepare("SELECT id, email, username FROM users WHERE email = ?")
        .get(DEMO_ACCOUNT.email) as
        | { id: string; email: string; username: string }
        | undefined;
      if (!user) {
        if (db.prepare("SELECT 1 FROM users WHERE username = ?").get(DEMO_ACCOUNT.username)) {
          throw new Error(
            `The username "${DEMO_ACCOUNT.username}" belongs to another account; ` +
              `the demo account ${DEMO_ACCOUNT.email} cannot be created`,
          );
        }
        user = { id: newId(), email: DEMO_ACCOUNT.email, username: DEMO_ACCOUNT.username };
        db.prepare(
          `INSERT INTO users (id, email, username, display_name, password_hash, email_verified,
                              birth_year, created_at, updated_at)
           VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?)`,
        ).run(
          user.id,
          user.email,
          user.username,
          DEMO_ACCOUNT.displayName,
          passwordHash,
          DEMO_ACCOUNT.birthYear,
          now,
          now,
        );
        userCreated = true;
      }

      let serverCreated = false;
      let server = db
        .prepare("SELECT id, name FROM servers WHERE owner_id = ? AND name = ? ORDER BY id LIMIT 1")
        .get(user.id, DEMO_SERVER_NAME) as { id: string; name: string } | undefined;
      if (!server) {
        // The same path as a server made in the client: owner, "@everyone", "general", invite.
        server = { id: createServer(db, { ownerId: user.id, name: DEMO_SERVER_NAME, now }), name: DEMO_SERVER_NAME };
        serverCreated = true;
      }
      db.prepare(
        `INSERT INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)
         ON CONFLICT (server_id, user_id) DO NOTHING`,
      ).run(server.id, user.id, now);
      ensureEveryoneRole(db, server.id, now);
      const hasChannel = db
        .prepare("SELECT 1 FROM channels WHERE server_id = ? AND name = ?")
        .get(server.id, DEMO_CHANNEL_NAME);
      if (!hasChannel) insertChannel(db, { serverId: server.id, name: DEMO_CHANNEL_NAME, type: "text", now });
      repairDefaultChannel(db, server.id);
      // A first message, so the channel opens with something in it.
      const channel = db
        .prepare("SELECT id FROM channels WHERE server_id = ? AND name = ?")
        .get(server.id, DEMO_CHANNEL_NAME) as { id: string };
      if (!db.prepare("SELECT 1 FROM messages WHERE channel_id = ?").get(channel.id)) {
        insertMessage(
          db,
          { channelId: channel.id, serverId: server.id, senderId: user.id, content: DEMO_WELCOME },
          nextMessageTime(db, channel.id, now),
        );
      }

      const onboardingServers = ONBOARDING_SERVERS.map((entry) => {
        let found = db
          .prepare("SELECT id FROM servers WHERE owner_id = ? AND name = ? ORDER BY id LIMIT 1")
          .get(user.id, entry.name) as { id: string } | undefined;
        if (!found) {
          found = { id: createServer(db, { ownerId: user.id, name: entry.name, description: entry.description, type: "public", now }) };
        }
        setInterestTags(db, found.id, entry.interests);
        if (entry.starterFor) setStarterServer(db, entry.starterFor, found.id);
        return { id: found.id, name: entry.name };
      });

      return {
        user: { ...user, created: userCreated },
        server: { ...server, created: serverCreated },
        onboardingServers,
      };
    })
    .immediate();
}

/**
 * Development: `count` new accounts that join the server at once, named `<prefix> 0001` and on.
 * They cannot sign in (no usable password). Answers their ids in joining order.
 */
export function seedMembers(db: Database, serverId: string, count: number, prefix: string, now: number): string[] {
  return db
    .transaction(() => {
      const user = db.prepare(
        `INSERT INTO users (id, email, username, display_name, password_hash, email_verified, birth_year, created_at, updated_at)
         VALUES (?, ?, ?, ?, '!', 1, 2000, ?, ?)`,
      );
      const member = db.prepare("INSERT INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)");
      const made: string[] = [];
      for (let i = 0; i < count; i++) {
        const id = newId(now);
        const tag = id.slice(-10).toLowerCase();
        user.run(id, `seeded-${tag}@example.test`, `seeded_${tag}`, `${prefix} ${String(i + 1).padStart(4, "0")}`, now, now);
        member.run(serverId, id, now + i);
        made.push(id);
      }
      return made;
    })
    .immediate();
}
