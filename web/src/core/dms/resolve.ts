// Which user a conversation route names. The "/dm/<user>" parameter may be a
// username or an id: known conversations, friends and earlier look-ups answer
// first, a hexadecimal id is taken as it is, and only then is the back end
// asked for the username.
import { friendState } from '../friendStore/index.ts';
import { onSignOut } from '../lifecycle/index.ts';
import { requestUserProfile } from '../profiles/index.ts';
import { isObject, nonEmptyText } from '../records/index.ts';

/** Lower-cased username to user id, from earlier look-ups. */
const usernameIds = new Map<string, string>();

const ID_PATTERN = /^[0-9a-f]{16,40}$/i;

/** The route parameter as typed: percent-decoded when it holds "%" and decodes. */
export function decodeDmParam(param: string): string {
  if (!param.includes('%')) return param;
  try {
    return decodeURIComponent(param);
  } catch {
    return param;
  }
}

/** The user id the parameter names without asking the back end, or null. */
export function resolveDmUserIdLocally(raw: string): string | null {
  const param = decodeDmParam(raw);
  if (!param) return null;
  const lower = param.toLowerCase();
  const cached = usernameIds.get(lower);
  if (cached) return cached;
  for (const conversation of friendState.conversations) {
    if (conversation.otherUserId === param) return param;
    const username = conversation.otherUser?.username;
    if (typeof username === 'string' && username.toLowerCase() === lower) return conversation.otherUserId;
  }
  for (const friend of friendState.friends) {
    const id = friend.otherUserId || friend.friendId;
    if (id === param) return id;
    const username = friend.details?.username;
    if (id && typeof username === 'string' && username.toLowerCase() === lower) return id;
  }
  if (ID_PATTERN.test(param)) return param;
  return null;
}

/** The user id the parameter names; when nothing answers, the parameter itself. */
export async function resolveDmUserId(raw: string): Promise<string> {
  const local = resolveDmUserIdLocally(raw);
  if (local) return local;
  const param = decodeDmParam(raw);
  try {
    const answer = await requestUserProfile<unknown>({ username: param });
    const user = isObject(answer) && isObject(answer.user) ? answer.user : null;
    const id = user ? (nonEmptyText(user.id) ?? nonEmptyText(user.$id)) : undefined;
    if (!id) return param;
    usernameIds.set(param.toLowerCase(), id);
    return id;
  } catch {
    return param;
  }
}

/** Forgets the looked-up usernames (sign-out, tests). */
export function clearDmUsernameCache(): void {
  usernameIds.clear();
}

onSignOut('stores', clearDmUsernameCache);
