// What the people side of the data layer forgets when a session ends: the
// inbox, friends and conversations, presence, typists, cached profiles,
// notes, saved messages, customizations, timeouts and notification settings,
// so nothing of one account is shown to the next. (The member lists go with
// the server store's data, at the realtime start-up's change of user.) The
// session loads this on the sign-in page too, so nothing here may load the
// realtime socket.
import { resetFriendRequests, resetFriendState } from '../friends/index.ts';
import { resetInbox } from '../inbox/index.ts';
import { resetNotificationState } from '../notifications/index.ts';
import { clearProfileCache, resetNotes, resetSavedMessages, resetTimeouts, serverCustomizationState } from '../profiles/index.ts';
import { resetTyping } from '../typing/index.ts';
import { resetPresence } from './presence.ts';

export function resetPeopleData(): void {
  resetInbox();
  resetFriendRequests();
  resetFriendState();
  resetPresence();
  resetTyping();
  clearProfileCache();
  resetNotes();
  resetSavedMessages();
  resetTimeouts();
  resetNotificationState();
  serverCustomizationState.customizations = {};
}
