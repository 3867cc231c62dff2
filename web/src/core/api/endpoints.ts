// The registry of back-end paths by key, built once on the base URL that this
// page chose (apiConfig). Keys with parameters are functions; each parameter
// goes through `pathSegment` (the file key of FILES_SIGN through
// `fileKeyPath`), so the reaction emoji of REACTION_CLEAR_EMOJI is encoded
// exactly once. Prefix keys (SERVER_ROLES, CHANNEL_MESSAGES_CACHED, ...) are
// extended by callers with `joinPath`, never by pasting ids into the text.
import { API_BACKEND } from '../backend/index.ts';
import { fileKeyPath, pathSegment, type PathParam } from './paths.ts';

const PATHS = {
  // Authentication and account
  AUTH: '/auth',
  AUTH_REGISTER: '/api/auth/register',
  AUTH_LOGIN: '/api/auth/login',
  AUTH_CAPTCHA_CONFIG: '/api/auth/captcha-config',
  AUTH_LOGOUT: '/api/auth/logout',
  AUTH_LOGOUT_ALL: '/api/auth/logout-all',
  AUTH_REFRESH: '/api/auth/refresh',
  AUTH_SESSIONS: '/api/auth/sessions',
  AUTH_SESSION: '/api/auth/sessions/{sessionId}',
  AUTH_STATUS: '/api/auth/status',
  AUTH_FORGOT_PASSWORD: '/api/auth/forgot-password',
  AUTH_RESET_PASSWORD: '/api/auth/reset-password',
  AUTH_CHANGE_PASSWORD: '/api/auth/change-password',
  AUTH_VERIFY_EMAIL: '/api/auth/verify-email',
  AUTH_RESEND_VERIFICATION: '/api/auth/resend-verification',
  AUTH_TOTP_STATUS: '/api/auth/totp/status',
  AUTH_TOTP_ENROLL: '/api/auth/totp/enroll',
  AUTH_TOTP_CONFIRM: '/api/auth/totp/confirm',
  AUTH_TOTP_DISABLE: '/api/auth/totp/disable',
  AUTH_TOTP_RECOVERY_REGEN: '/api/auth/totp/recovery/regenerate',
  AUTH_COMPLETE_ONBOARDING: '/api/auth/complete-onboarding',
  AUTH_DELETE_ACCOUNT: '/api/users/me/delete',
  AUTH_RESTORE_ACCOUNT: '/api/users/me/restore',
  AUTH_DELETION_STATUS: '/api/users/me/deletion-status',
  CHECK_USERNAME: '/check_username',
  CHECK_EMAIL: '/check_email',

  // Users, profile and personal data
  USER_PROFILE: '/get_profile',
  USER_UPDATE_PROFILE: '/update_profile',
  USER_BIRTH: '/api/users/@me/birth',
  USER_BIRTH_YEAR: '/api/users/@me/birth-year',
  USER_UPDATE_PASSWORD: '/user/update-password',
  CREATE_USER: '/create_user',
  USER_PERMISSIONS: '/user/permissions',
  USER_PERMISSIONS_BULK: '/user/permissions/bulk',
  USER_CORE_DATA: '/user/core-data',
  USER_SERVER_FULL_DATA: '/user/server/{serverId}/full-data',
  USER_BAN_STATUS: '/api/users/ban-status',
  USER_CUSTOM_STATUS: '/api/users/status/custom',
  USER_NOTE: '/api/users/notes/{userId}',
  MY_PRIMARY_TAG: '/api/users/@me/tag',
  MY_PRIMARY_TAG_AVAILABLE: '/api/users/@me/tag/available',
  MY_MOJO: '/api/users/@me/mojo',
  MY_MOJO_DISMISS: '/api/users/@me/mojo/dismiss',
  DECORATIONS: '/api/decorations',
  MY_DECORATION: '/api/users/@me/decoration',
  SAVED_MESSAGES: '/api/users/saved-messages',
  SAVED_MESSAGE: '/api/users/saved-messages/{messageId}',
  KEYBINDS: '/api/keybinds',
  USER_EMOJIS: '/api/users/@me/emojis',
  USER_EMOJI: '/api/users/@me/emojis/{emojiId}',

  // Servers, membership and moderation
  CREATE_SERVER: '/create_server',
  UPDATE_SERVER: '/update_server',
  DELETE_SERVER: '/delete_server',
  LEAVE_SERVER: '/leave_server',
  JOIN_SERVER_BY_INVITE: '/join_server_by_invite',
  GET_SERVER_BY_INVITE: '/get_server_by_invite',
  GET_INVITE_CODE: '/get_invite_code',
  REFRESH_INVITE_CODE: '/refresh_invite_code',
  ONBOARDING_SERVERS: '/api/onboarding/servers',
  ONBOARDING_AUTO_JOIN: '/api/onboarding/auto-join',
  DISCOVER_SERVERS: '/discover/servers',
  REMOVE_MEMBER: '/remove_member',
  BAN_MEMBER: '/ban_member',
  UNBAN_MEMBER: '/unban_member',
  MOVE_MEMBER: '/move_member',
  MAKE_ADMIN: '/make_admin',
  REMOVE_ADMIN: '/remove_admin',
  SERVER_ROLES: '/servers',
  SERVER_MEMBERS: '/servers',
  SERVER_CHANNELS: '/servers',
  SERVER_MEMBERS_CACHED: '/api/servers',
  SERVER_MEMBERS_CACHE_CLEAR: '/api/servers',
  SERVER_CUSTOMIZATION: '/api/servers/{serverId}/customization',
  UPDATE_MEMBER_NICKNAME: '/api/servers/{serverId}/members/{userId}/nickname',
  MEMBER_TIMEOUT: '/api/servers/{serverId}/members/{userId}/timeout',
  UPDATE_MEMBER_SERVER_TAG: '/api/servers/{serverId}/members/{userId}/server-tag',
  SET_MEMBER_TAG: '/api/servers/{serverId}/members/{userId}/tag',
  CLEAR_MEMBER_TAG: '/api/servers/{serverId}/members/{userId}/tag',
  CLEAR_MEMBER_AVATAR: '/api/servers/{serverId}/members/{userId}/server-avatar',
  SERVER_TAGS: '/api/servers/{serverId}/tags',
  SERVER_TAG: '/api/servers/{serverId}/tags/{tagId}',
  SERVER_VERIFICATION: '/api/servers/{serverId}/verification',
  SERVER_VERIFICATION_REQUEST: '/api/servers/{serverId}/verification/request',
  WEBHOOKS: '/api/servers/{serverId}/webhooks',
  WEBHOOK: '/api/servers/{serverId}/webhooks/{webhookId}',
  SERVER_GUIDE: '/api/servers/{serverId}/guide',
  AUDIT_LOG: '/api/servers/{serverId}/audit-log',
  AUTOMOD_CONFIG: '/api/servers/{serverId}/automod',
  AUTOMOD_LOGS: '/api/servers/{serverId}/automod/logs',
  PLATFORM_REPORT_USER: '/api/reports/user',
  REPORTS_USER: '/api/servers/{serverId}/reports/user',
  REPORTS_MESSAGE: '/api/servers/{serverId}/reports/message',
  REPORTS_LIST: '/api/servers/{serverId}/reports',
  REPORTS_SINGLE: '/api/servers/{serverId}/reports/{reportId}',
  REPORTS_RESOLVE: '/api/servers/{serverId}/reports/{reportId}/resolve',
  SERVER_SCREENING_STATUS: '/api/servers/{serverId}/screening-status',
  SERVER_ACCEPT_SCREENING: '/api/servers/{serverId}/accept-screening',
  SERVER_SCREENING_BULK_STATUS: '/api/servers/screening/bulk-status',
  SERVER_SCREENING_APPROVE: '/api/servers/{serverId}/screening/approve',
  SERVER_SCREENING_PENDING: '/api/servers/{serverId}/screening/pending',
  SERVER_EMOJIS: '/api/servers/{serverId}/emojis',
  SERVER_EMOJI_DELETE: '/api/servers/{serverId}/emojis/{emojiId}',
  SERVER_STICKERS: '/api/servers/{serverId}/stickers',
  SERVER_STICKER_DELETE: '/api/servers/{serverId}/stickers/{stickerId}',

  // Channels and categories
  CREATE_CHANNEL: '/create_channel',
  UPDATE_CHANNEL: '/update_channel',
  DELETE_CHANNEL: '/delete_channel',
  SERVER_CATEGORIES: '/api/servers/{serverId}/categories',
  CREATE_CATEGORY: '/api/servers/{serverId}/categories',
  UPDATE_CATEGORY: '/api/servers/{serverId}/categories/{categoryId}',
  DELETE_CATEGORY: '/api/servers/{serverId}/categories/{categoryId}',
  REORDER_CHANNELS: '/api/servers/{serverId}/channels/reorder',
  REORDER_CATEGORIES: '/api/servers/{serverId}/categories/reorder',
  CHANNEL_PERMISSIONS: '/channels',
  CHANNEL_PINS: '/api/channels/{channelId}/pins',
  CHANNEL_PIN: '/api/channels/{channelId}/pins/{messageId}',
  CHANNEL_ACCEPT_TERMS: '/api/channels/{channelId}/accept-terms',
  CHANNEL_ACCEPTANCE: '/api/channels/{channelId}/acceptance',
  CHANNEL_BULK_ACCEPTANCE: '/api/channels/bulk-acceptance',

  // Messages, reactions and read state
  SEND_MESSAGE: '/send_message',
  UPDATE_MESSAGE: '/update_message',
  DELETE_MESSAGE: '/delete_message',
  CHANNEL_MESSAGES_CACHED: '/api/messages',
  CHANNEL_MESSAGES_BULK: '/api/channels/{channelId}/messages/bulk',
  MESSAGE_FORWARD: '/api/channels/{channelId}/messages/{messageId}/forward',
  MESSAGE_REACT: '/message_react',
  MESSAGE_REACTIONS: '/message_reactions',
  BATCH_REACTIONS: '/api/reactions/batch',
  REACTION_CLEAR_ALL: '/api/channels/{channelId}/messages/{messageId}/reactions',
  REACTION_CLEAR_EMOJI: '/api/channels/{channelId}/messages/{messageId}/reactions/{emoji}',
  MARK_READ: '/api/unread/mark-read',
  UNREAD_ACK: '/api/unread/ack',
  EMBEDS_UNFURL: '/api/embeds/unfurl',

  // Direct messages and friends
  DM_MESSAGES_CACHED: '/api/dm',
  DM_CONVERSATIONS: '/api/dm/conversations',
  DM_DELETE_CONVERSATION: '/api/dm/{userId}/conversation',
  FRIENDS_LIST: '/friends/list',
  FRIENDS_ADD: '/friends/add',
  FRIENDS_REMOVE: '/friends/remove',
  FRIENDS_BLOCK: '/friends/block',
  FRIENDS_UNBLOCK: '/friends/unblock',
  FRIENDS_BLOCKED_LIST: '/friends/blocked',
  FRIENDS_REQUESTS: '/friends/requests',
  FRIENDS_SENT_REQUESTS: '/friends/sent-requests',
  FRIENDS_REQUESTS_ACCEPT: '/friends/requests/accept',
  FRIENDS_REQUESTS_REJECT: '/friends/requests/reject',
  FRIENDS_REQUESTS_CANCEL: '/friends/requests/cancel',
  FRIENDS_SEARCH: '/friends/search',
  FRIENDS_STATUS: '/friends/status',
  FRIENDS_MUTUAL: '/friends/mutual',
  FRIENDS_MUTUAL_SERVERS: '/friends/mutual-servers',
  FRIENDS_ONLINE: '/api/users/friends/online',
  UPDATE_FRIEND_NICKNAME: '/friends/{userId}/nickname',

  // Calendar
  CALENDAR: '/calendar',
  CALENDAR_LIST: '/calendar/list',
  CALENDAR_CREATE: '/calendar/create',
  CALENDAR_UPDATE: '/calendar/update',
  CALENDAR_DELETE: '/calendar/delete',
  CALENDAR_GET: '/calendar/{eventId}',
  CALENDAR_JOIN: '/calendar/{eventId}/join',
  CALENDAR_LEAVE: '/calendar/{eventId}/leave',
  CALENDAR_RSVP: '/calendar/{eventId}/rsvp',
  CALENDAR_PARTICIPANTS: '/calendar/{eventId}/participants',
  CALENDAR_ADD_PARTICIPANT: '/calendar/{eventId}/participants/add',
  CALENDAR_REMOVE_PARTICIPANT: '/calendar/{eventId}/participants/remove',

  // Tasks
  TASKS_CREATE: '/tasks/create',
  TASKS_UPDATE: '/tasks/update',
  TASKS_DELETE: '/tasks/delete',
  TASKS_CACHED: '/api/tasks',
  TASK_SCHEMA: '/api/v2/channels/{channelId}/task-schema',
  TASK_PROPERTIES: '/api/v2/channels/{channelId}/task-properties',
  TASK_VIEWS: '/api/v2/channels/{channelId}/task-views',
  TASK_VALUES: '/api/v2/channels/{channelId}/task-values',
  TASK_PROPERTY: '/api/v2/task-properties/{propertyId}',
  TASK_VIEW: '/api/v2/task-views/{viewId}',
  TASK_DOC: '/api/v2/tasks/{taskId}/doc',
  TASK_RELATIONS: '/api/v2/tasks/{taskId}/relations',
  TASK_MOVE: '/api/v2/tasks/{taskId}/move',
  TASK_VALUE: '/api/v2/tasks/{taskId}/values/{propertyId}',

  // Calls
  CALLS_V2: '/api/calls-v2',
  CALLS_V2_JOIN: '/api/calls-v2/{callId}/join',
  CALLS_V2_LEAVE: '/api/calls-v2/{callId}/leave',
  CALLS_V2_DECLINE: '/api/calls-v2/{callId}/decline',
  CALLS_V2_IGNORE: '/api/calls-v2/{callId}/ignore',
  CALLS_V2_CANCEL: '/api/calls-v2/{callId}/cancel',
  CALLS_V2_END: '/api/calls-v2/{callId}/end',
  CALLS_V2_PARTICIPANT_STATUS: '/api/calls-v2/{callId}/participant-status',
  CALLS_V2_PARTICIPANTS: '/api/calls-v2/{callId}/participants',
  CALLS_V2_ACTIVE: '/api/calls-v2/active',
  CALLS_V2_SERVER_ACTIVE: '/api/calls-v2/server/{serverId}/active-calls',
  CALLS_V2_CHANNEL: '/api/calls-v2/channel/{channelId}',
  CALLS_V2_CHANNEL_PARTICIPANTS: '/api/calls-v2/channel/{channelId}/participants',
  CALLS_V2_DM: '/api/calls-v2/dm/{userId}',
  CALLS_V2_DM_HISTORY: '/api/calls-v2/dm/history/{userId}',

  // Notifications and push
  ADMIN_NOTIFICATIONS: '/api/admin/notifications',
  NOTIFICATIONS: '/api/notifications',
  NOTIFICATIONS_READ: '/api/notifications',
  NOTIFICATIONS_DELETE: '/api/notifications',
  NOTIFICATIONS_UNREAD_COUNT: '/api/notifications/unread-count',
  NOTIFICATIONS_SEEN: '/api/notifications/seen',
  NOTIFICATIONS_READ_ALL: '/api/notifications/read-all',
  NOTIFICATIONS_PREFERENCES: '/api/notifications/preferences',
  NOTIFICATIONS_SERVER_MUTE: '/api/notifications/server/{serverId}/mute',
  NOTIFICATIONS_CHANNEL_MUTE: '/api/notifications/channel/{channelId}/mute',
  WEB_PUSH_VAPID_KEY: '/api/push/vapid-public-key',
  WEB_PUSH_SUBSCRIBE: '/api/push/subscribe',
  WEB_PUSH_LIST: '/api/push/subscriptions',
  WEB_PUSH_UNSUBSCRIBE: '/api/push/subscribe/{subscriptionId}',

  // Bots and OAuth2
  BOTS_DISCOVER: '/v1/bots/discover',
  BOTS_INVITE: '/v1/bots/invite',
  BOTS_REVOKE: '/v1/bots/revoke',
  BOTS_SERVER_LIST: '/v1/bots',
  BOTS_AVAILABLE: '/v1/bots',
  OAUTH2_CLIENTS: '/oauth2/clients',
  OAUTH2_CLIENT_BY_ID: '/oauth2/clients/{clientId}',
  OAUTH2_AUTHORIZE: '/oauth2/authorize',
  OAUTH2_TOKEN: '/oauth2/token',
  OAUTH2_USERINFO: '/oauth2/userinfo',
  OAUTH2_INTROSPECT: '/oauth2/introspect',
  OAUTH2_REVOKE: '/oauth2/revoke',

  // Search, files and uploads
  SEARCH_MESSAGES: '/api/search/messages',
  SEARCH_DM: '/api/search/dm',
  SEARCH_GLOBAL: '/api/search/global',
  FILES_UPLOAD_AVATAR: '/files/upload/avatar',
  FILES_UPLOAD_BANNER: '/files/upload/banner',
  FILES_UPLOAD_PROFILE_EFFECT: '/files/upload/profile-effect',
  FILES_UPLOAD_SERVER_ICON: '/files/upload/server-icon/{serverId}',
  FILES_UPLOAD_SERVER_BANNER: '/files/upload/server-banner/{serverId}',
  FILES_UPLOAD_CHANNEL: '/files/upload/channel/{serverId}/{channelId}',
  FILES_UPLOAD_DM: '/files/upload/dm/{conversationId}',
  UPLOAD_SERVER_TAG_ICON: '/files/upload/server-tag-icon/{serverId}/{tagId}',
  UPLOAD_MEMBER_AVATAR: '/files/upload/member-avatar/{serverId}',
  FILES_SIGN: '/files/sign/{fileKey}',

  // Themes and language packs
  THEMES_MINE: '/api/themes/mine',
  THEMES_CREATE: '/api/themes',
  THEMES_BROWSE: '/api/themes/browse',
  THEMES_TOP: '/api/themes/top',
  THEMES_UPDATE: '/api/themes/{themeId}',
  THEMES_DELETE: '/api/themes/{themeId}',
  THEMES_PUBLISH: '/api/themes/{themeId}/publish',
  THEMES_UNPUBLISH: '/api/themes/{themeId}/unpublish',
  THEMES_VOTE: '/api/themes/{themeId}/vote',
  THEMES_VOTE_STATUS: '/api/themes/{themeId}/vote-status',
  THEMES_BROWSE_SINGLE: '/api/themes/browse/{themeId}',
  LANGUAGE_PACKS_MINE: '/api/language-packs/mine',
  LANGUAGE_PACKS_CREATE: '/api/language-packs',
  LANGUAGE_PACKS_BROWSE: '/api/language-packs/browse',
  LANGUAGE_PACKS_ACTIVE: '/api/language-packs/active',
  LANGUAGE_PACKS_UPDATE: '/api/language-packs/{packId}',
  LANGUAGE_PACKS_DELETE: '/api/language-packs/{packId}',
  LANGUAGE_PACKS_SUBMIT: '/api/language-packs/{packId}/submit',
  LANGUAGE_PACKS_REOPEN: '/api/language-packs/{packId}/reopen',
  LANGUAGE_PACKS_VOTE: '/api/language-packs/{packId}/vote',
  LANGUAGE_PACKS_VOTE_STATUS: '/api/language-packs/{packId}/vote-status',
  LANGUAGE_PACKS_APPLY: '/api/language-packs/{packId}/apply',
  LANGUAGE_PACKS_CATALOG_OWNER: '/api/language-packs/{packId}/catalog',
  LANGUAGE_PACKS_BROWSE_SINGLE: '/api/language-packs/browse/{packId}',
  LANGUAGE_PACKS_CATALOG: '/api/language-packs/browse/{packId}/catalog',

  // GIFs, stickers and emoji
  TENOR_SEARCH: '/api/tenor/search',
  TENOR_FEATURED: '/api/tenor/featured',
  TENOR_TRENDING: '/api/tenor/trending',
  TENOR_CATEGORIES: '/api/tenor/categories',
  TENOR_SHARE: '/api/tenor/share',
  GIPHY_STICKERS_TRENDING: '/api/stickers/giphy/trending',
  GIPHY_STICKERS_SEARCH: '/api/stickers/giphy/search',
  EMOJI_RESOLVE: '/api/emojis/resolve',
} as const;

type PathTemplates = typeof PATHS;

/** One parameter per "{name}" of a template. */
type Params<T extends string> = T extends `${string}{${string}}${infer Rest}` ? [PathParam, ...Params<Rest>] : [];
type Endpoint<T extends string> = Params<T> extends [] ? string : (...params: Params<T>) => string;

export type EndpointKey = keyof PathTemplates;
export type ApiEndpoints = { readonly [K in EndpointKey]: Endpoint<PathTemplates[K]> } & {
  readonly BASE_URL: string;
  readonly BACKEND_URL: string;
};

/** Keys whose parameter is a file key, which keeps its "/" separators. */
const FILE_KEY_PARAMS: ReadonlySet<EndpointKey> = new Set<EndpointKey>(['FILES_SIGN']);

function endpoint(base: string, key: EndpointKey, template: string): string | ((...params: PathParam[]) => string) {
  const parts = template.split(/\{[A-Za-z]+\}/);
  if (parts.length === 1) return base + template;
  const encode = FILE_KEY_PARAMS.has(key) ? fileKeyPath : pathSegment;
  return (...params: PathParam[]) => {
    if (params.length !== parts.length - 1) {
      throw new TypeError(`${key} takes ${parts.length - 1} path parameter(s)`);
    }
    return base + parts.map((part, index) => (index < params.length ? part + encode(params[index]) : part)).join('');
  };
}

/** The registry on a given base URL. */
export function buildEndpoints(baseUrl: string): ApiEndpoints {
  const base = baseUrl.replace(/\/+$/, '');
  const registry: Record<string, unknown> = { BASE_URL: base, BACKEND_URL: base };
  for (const [key, template] of Object.entries(PATHS)) {
    registry[key] = endpoint(base, key as EndpointKey, template);
  }
  return Object.freeze(registry) as ApiEndpoints;
}

export const API_ENDPOINTS: ApiEndpoints = buildEndpoints(API_BACKEND);
