// The people part of the end-to-end tests' page hook (test builds only): a
// plain copy of the people stores (typists, relationships, conversations, the
// live member list, presence and the inbox), their actions by name, and a way
// to send a client event on the page's own socket.
import { snapshot } from 'valtio';
import * as dms from '../dms/index.ts';
import * as friends from '../friends/index.ts';
import * as inbox from '../inbox/index.ts';
import { memberActions } from '../members/index.ts';
import * as notifications from '../notifications/index.ts';
import { presenceState } from '../people/presence.ts';
import * as profiles from '../profiles/index.ts';
import { socketService } from '../realtime/socketService.ts';
import { serverStoreState } from '../serverStore/index.ts';
import type { PeopleStoresView, PeopleTestHooks } from '../testHooks.types.ts';
import { getTypingUsers } from '../typing/index.ts';

function plain<T>(value: unknown): T {
  return JSON.parse(JSON.stringify(value ?? null)) as T;
}

const ACTIONS: Record<string, unknown> = {
  ...friends,
  ...dms,
  ...inbox,
  ...notifications,
  ...profiles,
  ...memberActions,
};

export function peopleTestHooks(): PeopleTestHooks {
  return {
    stores(): PeopleStoresView {
      const relations = snapshot(friends.friendState);
      const servers = snapshot(serverStoreState);
      return plain({
        friends: relations.friends,
        pendingRequests: relations.pendingRequests,
        sentRequests: relations.sentRequests,
        blockedUsers: relations.blockedUsers,
        dmBlockedBy: relations.dmBlockedBy,
        conversations: relations.conversations,
        memberListItems: servers.memberListItems,
        memberListGroups: servers.memberListGroups,
        onlineCount: servers.onlineCount,
        memberListFailed: servers.memberListFailed,
        presence: snapshot(presenceState).presenceMap,
        inbox: snapshot(inbox.inboxState),
      });
    },
    typists(channelId, threadPostId) {
      return plain([...getTypingUsers(channelId, threadPostId ?? null).values()]);
    },
    async action(name, args = []) {
      const action = ACTIONS[name];
      if (typeof action !== 'function') throw new Error(`No people action ${name}`);
      return plain(await (action as (...params: unknown[]) => unknown)(...args));
    },
    emit(event, payload) {
      return socketService.emit(event, payload);
    },
  };
}
