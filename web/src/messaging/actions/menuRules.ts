// What the message menu offers and where it opens, without the page: the entries by ownership,
// conversation kind, rights and developer mode; the menu's placement at the pointer; the message
// link; the target of "mark as unread"; and the thread name's limits.

export type MenuEntryId =
  | 'reply'
  | 'copy'
  | 'edit'
  | 'createThread'
  | 'pin'
  | 'unpin'
  | 'save'
  | 'unsave'
  | 'copyLink'
  | 'markUnread'
  | 'suppressEmbeds'
  | 'showEmbeds'
  | 'forward'
  | 'report'
  | 'select'
  | 'delete'
  | 'copyId';

export type MenuItem = MenuEntryId | 'separator';

export interface MenuFacts {
  own: boolean;
  isDM: boolean;
  canPin: boolean;
  canManageMessages: boolean;
  canCreateThread: boolean;
  hasThread: boolean;
  pinned: boolean;
  saved: boolean;
  hasEmbeds: boolean;
  embedsSuppressed: boolean;
  developerMode: boolean;
}

/** The menu's items in order, separators included. */
export function messageMenuItems(facts: MenuFacts): MenuItem[] {
  const items: MenuItem[] = ['reply', 'copy'];
  if (facts.own) items.push('edit');
  items.push('separator');
  if (facts.canCreateThread && !facts.isDM && !facts.hasThread) items.push('createThread');
  if (facts.canPin) items.push(facts.pinned ? 'unpin' : 'pin');
  items.push(facts.saved ? 'unsave' : 'save', 'copyLink', 'markUnread');
  if (facts.hasEmbeds) items.push(facts.embedsSuppressed ? 'showEmbeds' : 'suppressEmbeds');
  if (!facts.isDM) items.push('forward');
  const below: MenuEntryId[] = [];
  if (!facts.own && !facts.isDM) below.push('report');
  if (facts.canManageMessages && !facts.isDM) below.push('select');
  if (facts.own || facts.canManageMessages) below.push('delete');
  if (below.length > 0) items.push('separator', ...below);
  if (facts.developerMode) items.push('separator', 'copyId');
  return items;
}

export const DANGER_ENTRIES: ReadonlySet<MenuEntryId> = new Set(['report', 'delete']);

const EDGE = 8;

/** The menu's corner: at the pointer, flipped left or up when it would leave the window, kept 8 px inside. */
export function placeMenu(
  pointer: { x: number; y: number },
  menu: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  let left = pointer.x;
  let top = pointer.y;
  if (left + menu.width > view.width - EDGE) left = pointer.x - menu.width;
  if (top + menu.height > view.height - EDGE) top = pointer.y - menu.height;
  left = Math.max(EDGE, Math.min(left, view.width - menu.width - EDGE));
  top = Math.max(EDGE, Math.min(top, view.height - menu.height - EDGE));
  return { left, top };
}

/** The address of a message: "/dm/<key>" in a direct message, else its server channel's path. */
export function messageLink(appUrl: string, message: { id: string }, place: { isDM: boolean; channelId: string; serverId?: string | null }): string {
  const origin = appUrl.replace(/\/+$/, '');
  const id = encodeURIComponent(message.id);
  if (place.isDM) return `${origin}/dm/${encodeURIComponent(place.channelId)}?msg=${id}`;
  return `${origin}/servers/${encodeURIComponent(place.serverId ?? '')}/channels/${encodeURIComponent(place.channelId)}?msg=${id}`;
}

/** The acknowledgement that makes a message the first unread one. */
export function unreadTarget(bufferIds: readonly string[], messageId: string): { messageId: string; beforeMessage: boolean } {
  const index = bufferIds.indexOf(messageId);
  if (index > 0) return { messageId: bufferIds[index - 1]!, beforeMessage: false };
  return { messageId, beforeMessage: true };
}

export const THREAD_NAME_TYPED_MAX = 120;
export const THREAD_NAME_MAX = 100;
const COUNTER_FROM = 20;

/** The thread name field's state: characters left, whether the counter shows, whether it may be sent. */
export function threadNameState(name: string): { left: number; showCounter: boolean; over: boolean; canSubmit: boolean } {
  const length = [...name.trim()].length;
  const left = THREAD_NAME_MAX - [...name].length;
  return { left, showCounter: left <= COUNTER_FROM, over: left < 0, canSubmit: length > 0 && length <= THREAD_NAME_MAX };
}
