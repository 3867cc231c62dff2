// Routes of notification clicks. Ids come from outside the page (a window
// event, a service-worker message), so only plain ids may enter a route.

const PLAIN_ID = /^[A-Za-z0-9_-]{1,64}$/;

export function isPlainId(value: unknown): value is string {
  return typeof value === 'string' && PLAIN_ID.test(value);
}

/** The route of a "notificationClicked" event's detail, or null. */
export function routeForNotificationClick(detail: unknown): string | null {
  if (!detail || typeof detail !== 'object') return null;
  const { type, senderId, serverId, channelId } = detail as Record<string, unknown>;
  if (typeof type !== 'string') return null;
  if (type === 'dm_message') return isPlainId(senderId) ? `/dm/${senderId}` : null;
  if (type === 'friend_request' || type === 'friend_accepted') return '/dashboard';
  if (isPlainId(serverId) && isPlainId(channelId)) return `/servers/${serverId}/channels/${channelId}`;
  if (isPlainId(serverId)) return `/servers/${serverId}`;
  return null;
}

/** The route of a web-push click, or null. */
export function routeForPushClick(data: { serverId?: unknown; channelId?: unknown }): string | null {
  if (isPlainId(data.serverId) && isPlainId(data.channelId)) return `/servers/${data.serverId}/channels/${data.channelId}`;
  if (isPlainId(data.channelId)) return `/dm/${data.channelId}`;
  return null;
}
