// Ordering a server's channels and categories. A moved channel is placed at its new index in the
// target category and both categories it touched are renumbered 0, 1, 2, … so positions never
// collide; the callers learn which channels changed position or category to announce exactly those.
import type { Database } from "../db/database.js";
import { serverCategories, serverChannels, type ChannelRow } from "./servers.js";

/**
 * Moves a channel to `position` (clamped to the list) among the channels of `categoryId` (null: no
 * category) and renumbers the categories it left and joined. Answers the ids of the channels whose
 * position or category changed.
 */
export function moveChannel(db: Database, channel: ChannelRow, categoryId: string | null, position: number, now: number): string[] {
  const all = serverChannels(db, channel.server_id);
  const before = new Map(all.map((row) => [row.id, { position: row.position, category: row.category_id }]));
  const target = all.filter((row) => row.category_id === categoryId && row.id !== channel.id);
  target.splice(Math.max(0, Math.min(position, target.length)), 0, { ...channel, category_id: categoryId });
  const placed = new Map<string, { position: number; category: string | null }>();
  target.forEach((row, index) => placed.set(row.id, { position: index, category: categoryId }));
  if (channel.category_id !== categoryId) {
    all
      .filter((row) => row.category_id === channel.category_id && row.id !== channel.id)
      .forEach((row, index) => placed.set(row.id, { position: index, category: row.category_id }));
  }
  const update = db.prepare("UPDATE channels SET position = ?, category_id = ?, updated_at = ? WHERE id = ?");
  const changed: string[] = [];
  for (const [id, next] of placed) {
    const old = before.get(id);
    if (old && old.position === next.position && old.category === next.category) continue;
    update.run(next.position, next.category, now, id);
    changed.push(id);
  }
  return changed;
}

/**
 * Sets the positions of the listed categories, then renumbers every category of the server in the
 * resulting order so the stored positions are 0, 1, 2, …. Answers the stored order.
 */
export function reorderCategories(
  db: Database,
  serverId: string,
  orders: { categoryId: string; position: number }[],
  now: number,
): { categoryId: string; position: number }[] {
  const wanted = new Map(orders.map((order) => [order.categoryId, order.position]));
  const rows = serverCategories(db, serverId).map((row, index) => ({ row, index, key: wanted.get(row.id) ?? row.position }));
  rows.sort((a, b) => a.key - b.key || a.index - b.index);
  const update = db.prepare("UPDATE categories SET position = ?, updated_at = ? WHERE id = ?");
  return rows.map(({ row }, position) => {
    if (row.position !== position) update.run(position, now, row.id);
    return { categoryId: row.id, position };
  });
}
