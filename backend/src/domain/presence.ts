// Presence: who is online, idle, busy or away, worked out from the user's live sockets (the realtime
// hub reports the first to connect and the last to go), the idle reports of each of the user's tabs,
// and the status the user chose. Others see an invisible user, and a user who blocked them, as
// offline. Changes go out as "PRESENCE_UPDATE" to everyone who may see the user (people sharing a
// server, friends, conversation partners) and to the user's own sockets; they are passing events,
// never replayed: a reconnecting client reads presence afresh.
import type { AppContext } from "../context.js";
import type { Database } from "../db/database.js";
import { blockedIds, conversationPartnerIds, friendIds, hasBlocked, serverNeighbours } from "./relationships.js";

export type StatusType = "online" | "idle" | "dnd" | "offline" | "invisible";
export type ChosenStatus = "online" | "idle" | "dnd" | "invisible";

export interface PresenceView {
  userId: string;
  isOnline: boolean;
  statusType: StatusType;
  statusText: string;
  statusEmoji: string;
  lastSeen: string | null;
}

interface ChoiceRow {
  status_type: ChosenStatus;
  status_text: string;
  status_emoji: string;
  last_seen_at: number | null;
}

interface TabReport {
  idle: boolean;
  at: number;
}

// An open tab that is in use repeats its "active" report at least every few minutes; one not heard
// of for this long is gone.
const ACTIVE_REPORT_TTL_MS = 15 * 60 * 1000;

const choiceOf = (db: Database, userId: string): ChoiceRow =>
  (db.prepare("SELECT status_type, status_text, status_emoji, last_seen_at FROM user_presence WHERE user_id = ?").get(userId) as
    | ChoiceRow
    | undefined) ?? { status_type: "online", status_text: "", status_emoji: "", last_seen_at: null };

export class PresenceService {
  /** Users with a live socket, or whose last socket went less than the grace time ago. */
  private readonly present = new Set<string>();
  private readonly leaving = new Map<string, NodeJS.Timeout>();
  private readonly tabs = new Map<string, Map<string, TabReport>>();
  /** What was last announced per user, so repeats are not sent. */
  private readonly announced = new Map<string, string>();
  private readonly announcedToOthers = new Map<string, string>();

  constructor(private readonly ctx: AppContext) {}

  // --- what the hub and the clients report ---------------------------------------------------

  connected(userId: string): void {
    const timer = this.leaving.get(userId);
    if (timer) clearTimeout(timer);
    this.leaving.delete(userId);
    if (!this.present.has(userId)) {
      this.present.add(userId);
      this.tabs.delete(userId);
    }
    // The user's own sockets know they are connected; others are told.
    this.announce(userId, false);
  }

  disconnected(userId: string): void {
    const grace = this.ctx.config.people.presenceOfflineGraceMs;
    if (grace === 0) return this.leave(userId);
    if (this.leaving.has(userId)) return;
    const timer = setTimeout(() => {
      this.leaving.delete(userId);
      this.leave(userId);
    }, grace);
    timer.unref();
    this.leaving.set(userId, timer);
  }

  private leave(userId: string): void {
    if (!this.ctx.db.open || this.ctx.realtime?.isOnline(userId)) return;
    if (!this.present.delete(userId)) return;
    this.tabs.delete(userId);
    this.ctx.db
      .prepare(
        `INSERT INTO user_presence (user_id, last_seen_at) VALUES (?, ?)
         ON CONFLICT (user_id) DO UPDATE SET last_seen_at = excluded.last_seen_at`,
      )
      .run(userId, Date.now());
    this.announce(userId, false);
  }

  /** One tab of the user says it is idle or in use again. */
  reportActivity(userId: string, tabId: string, idle: boolean): void {
    let reports = this.tabs.get(userId);
    if (!reports) this.tabs.set(userId, (reports = new Map()));
    reports.set(tabId, { idle, at: Date.now() });
    this.announce(userId);
  }

  /** The status the user chose, with its text and emoji; only the fields given change. */
  choose(userId: string, changes: { statusType?: ChosenStatus; statusText?: string; statusEmoji?: string }): void {
    const current = choiceOf(this.ctx.db, userId);
    this.ctx.db
      .prepare(
        `INSERT INTO user_presence (user_id, status_type, status_text, status_emoji) VALUES (?, ?, ?, ?)
         ON CONFLICT (user_id) DO UPDATE SET status_type = excluded.status_type, status_text = excluded.status_text,
           status_emoji = excluded.status_emoji`,
      )
      .run(
        userId,
        changes.statusType ?? current.status_type,
        changes.statusText ?? current.status_text,
        changes.statusEmoji ?? current.status_emoji,
      );
    this.announce(userId);
  }

  /** The status the user picked, with its text and emoji, whether or not they are connected. */
  chosen(userId: string): { statusType: ChosenStatus; statusText: string; statusEmoji: string } {
    const choice = choiceOf(this.ctx.db, userId);
    return { statusType: choice.status_type, statusText: choice.status_text, statusEmoji: choice.status_emoji };
  }

  /** Forgets pending departures (the server is stopping). */
  stop(): void {
    for (const timer of this.leaving.values()) clearTimeout(timer);
    this.leaving.clear();
  }

  // --- reading -------------------------------------------------------------------------------

  isPresent(userId: string): boolean {
    return this.present.has(userId);
  }

  private isIdle(userId: string, now: number): boolean {
    const relevant = [...(this.tabs.get(userId)?.values() ?? [])].filter((r) => r.idle || now - r.at < ACTIVE_REPORT_TTL_MS);
    return relevant.length > 0 && relevant.every((r) => r.idle);
  }

  /** The user's presence as the user sees it ("invisible" included). */
  own(userId: string): PresenceView {
    const choice = choiceOf(this.ctx.db, userId);
    const lastSeen = choice.last_seen_at === null ? null : new Date(choice.last_seen_at).toISOString();
    if (!this.present.has(userId)) {
      return { userId, isOnline: false, statusType: "offline", statusText: "", statusEmoji: "", lastSeen };
    }
    let statusType: StatusType = choice.status_type;
    if (statusType === "online" && this.isIdle(userId, Date.now())) statusType = "idle";
    return {
      userId,
      isOnline: statusType !== "invisible",
      statusType,
      statusText: choice.status_text,
      statusEmoji: choice.status_emoji,
      lastSeen,
    };
  }

  /** The user's presence as `viewerId` may see it. */
  seenBy(userId: string, viewerId: string | null): PresenceView {
    const truth = this.own(userId);
    if (viewerId === userId) return truth;
    const hidden = truth.statusType === "invisible" || (viewerId !== null && hasBlocked(this.ctx.db, userId, viewerId));
    return hidden ? { ...truth, isOnline: false, statusType: "offline", statusText: "", statusEmoji: "" } : truth;
  }

  /** Presence of many users as one viewer sees them. */
  seenByMany(userIds: Iterable<string>, viewerId: string): Map<string, PresenceView> {
    return new Map([...new Set(userIds)].map((id) => [id, this.seenBy(id, viewerId)]));
  }

  // --- telling others ------------------------------------------------------------------------

  /**
   * Sends the user's presence to everyone who may see it, when it changed since last time, and to
   * the user's own sockets when asked (a change the user made).
   */
  announce(userId: string, toSelf = true): void {
    const realtime = this.ctx.realtime;
    if (!realtime || !this.ctx.db.open) return;
    const truth = this.own(userId);
    const shown = this.seenBy(userId, null);
    const signatureOf = (view: PresenceView) => JSON.stringify([view.isOnline, view.statusType, view.statusText, view.statusEmoji]);
    const own = signatureOf(truth);
    const others = signatureOf(shown);
    const ownChanged = this.announced.get(userId) !== own;
    const othersChanged = this.announcedToOthers.get(userId) !== others;
    this.announced.set(userId, own);
    this.announcedToOthers.set(userId, others);

    const username = (this.ctx.db.prepare("SELECT username FROM users WHERE id = ?").get(userId) as { username: string } | undefined)
      ?.username;
    if (toSelf && ownChanged) realtime.sendLive([userId], "PRESENCE_UPDATE", { ...truth, username, serverIds: [] });
    // What others may see did not change (say, a new text while invisible): they are not told.
    if (!othersChanged) return;
    // Recipients grouped by the servers they share with the user, one event per group.
    const groups = new Map<string, string[]>();
    for (const [viewerId, serverIds] of this.audience(userId)) {
      const key = serverIds.join(",");
      const list = groups.get(key);
      if (list) list.push(viewerId);
      else groups.set(key, [viewerId]);
    }
    for (const [key, viewers] of groups) {
      realtime.sendLive(viewers, "PRESENCE_UPDATE", { ...shown, username, serverIds: key === "" ? [] : key.split(",") });
    }
  }

  /** Tells `viewerIds` the user's presence as each may now see it (a block was added or lifted). */
  tell(userId: string, viewerIds: string[]): void {
    const realtime = this.ctx.realtime;
    if (!realtime) return;
    const username = (this.ctx.db.prepare("SELECT username FROM users WHERE id = ?").get(userId) as { username: string } | undefined)
      ?.username;
    for (const viewerId of viewerIds) {
      realtime.sendLive([viewerId], "PRESENCE_UPDATE", { ...this.seenBy(userId, viewerId), username });
    }
  }

  /** Who may see the user's presence and profile, with the servers each shares with the user. */
  audience(userId: string): Map<string, string[]> {
    const { db } = this.ctx;
    const audience = serverNeighbours(db, userId);
    for (const id of [...friendIds(db, userId), ...conversationPartnerIds(db, userId)]) if (!audience.has(id)) audience.set(id, []);
    for (const id of blockedIds(db, userId)) audience.delete(id);
    audience.delete(userId);
    return audience;
  }
}

const services = new WeakMap<AppContext, PresenceService>();

/** The presence service of one running back end. */
export function presenceOf(ctx: AppContext): PresenceService {
  let service = services.get(ctx);
  if (!service) services.set(ctx, (service = new PresenceService(ctx)));
  return service;
}
