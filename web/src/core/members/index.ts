// Member lists of the current server: the paged rows, the live grouped list
// and its realtime processor. The actions also join the server store's view
// hook (`useServerStore`).
import { registerServerStoreActions } from '../serverStore/index.ts';
import { memberActions } from './actions.ts';

registerServerStoreActions(memberActions);

export * from './actions.ts';
export * from './moderation.ts';
export { applyLivePresence, groupOf, OFFLINE_GROUP, ONLINE_GROUP, type LiveList } from './liveList.ts';
export {
  handleMemberListData,
  handleMemberListUpdate,
  handleMemberPresence,
  handleMembersChunk,
  registerMemberProcessors,
  resetMemberProcessor,
} from './processor.ts';
