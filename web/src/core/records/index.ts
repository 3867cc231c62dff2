// The data layer's records: one place that fixes each record's fields, wire
// aliases, defaults and normalising steps. Stores, processors and views import
// records from here.
export { normalizeUser, type User } from './user.ts';
export { isObject, parseMaybeJson, timeOf, type Json } from './common.ts';
export {
  isMeaningfulMyMember,
  myMemberFromBundle,
  myMemberFromServerReady,
  normalizeServer,
  positiveCounts,
  readCustomRoles,
  readMemberRoles,
  type MyMember,
  type ReadState,
  type RoleDisplayRow,
  type Server,
  type ServerEntry,
  type SessionReadyPayload,
} from './server.ts';
export { normalizeChannel, sortByPosition, UNCATEGORIZED, type Category, type Channel, type ChannelType } from './channel.ts';
export {
  normalizePermissionSeed,
  type PermissionOverwrite,
  type PermissionOverwriteBody,
  type PermissionSeed,
  type PermissionSet,
  type Role,
} from './permissions.ts';
export {
  memberFromListAdd,
  normalizeServerMember,
  type MemberGroupItem,
  type MemberListItem,
  type MemberRowItem,
  type ServerMember,
} from './member.ts';
export {
  attachmentPlaceholders,
  directConversationId,
  directMessageId,
  needsSenderLookup,
  normalizeAttachment,
  normalizeDirectMessage,
  normalizeHistoryMessage,
  normalizeSocketMessage,
  readReactions,
  reactionUserName,
  rebuildAttachments,
  resolveDirectMessageSender,
  UNKNOWN_USER,
  type Attachment,
  type AttachmentPlaceholder,
  type Embed,
  type EmbedType,
  type Message,
  type MessageAuthor,
  type ReactionMap,
  type ReactionUser,
} from './message.ts';
export * from './misc.ts';
export { firstText, list, nonEmptyText, randomBase36 } from './common.ts';
