// The REST surface: one module per API family (status, auth, users, servers, channels, ...).
// Each module registers its paths exactly as the client's endpoint registry names them.
import type { FastifyInstance } from "fastify";
import type { AppContext } from "../context.js";
import { accountRoutes } from "./account.js";
import { authRoutes } from "./auth.js";
import { authEmailRoutes } from "./auth-email.js";
import { auditLogRoutes } from "./audit-log.js";
import { automodRoutes } from "./automod.js";
import { botsRoutes } from "./bots.js";
import { calendarRoutes } from "./calendar.js";
import { channelsRoutes } from "./channels.js";
import { channelOrderRoutes } from "./channel-order.js";
import { devRoutes } from "./dev.js";
import { devMessagesRoutes } from "./dev-messages.js";
import { devRealtimeRoutes } from "./dev-realtime.js";
import { devMediaRoutes } from "./dev-media.js";
import { voiceRegionRoutes } from "./voice-regions.js";
import { callRoutes } from "./calls.js";
import { expressionsRoutes } from "./expressions.js";
import { gifsRoutes } from "./gifs.js";
import { filesRoutes } from "./files.js";
import { dmsRoutes } from "./dms.js";
import { friendsRoutes } from "./friends.js";
import { gamesRoutes } from "./games.js";
import { invitesRoutes } from "./invites.js";
import { keybindsRoutes } from "./keybinds.js";
import { languagePacksRoutes } from "./language-packs.js";
import { membersRoutes } from "./members.js";
import { messagesRoutes } from "./messages.js";
import { mojoRoutes } from "./mojo.js";
import { moderationRoutes } from "./moderation.js";
import { memberModerationRoutes } from "./member-moderation.js";
import { notificationsRoutes } from "./notifications.js";
import { oauth2Routes } from "./oauth2.js";
import { onboardingRoutes } from "./onboarding.js";
import { playInvitesRoutes } from "./play-invites.js";
import { profilesRoutes } from "./profiles.js";
import { pushRoutes } from "./push.js";
import { reactionsRoutes } from "./reactions.js";
import { rolesRoutes } from "./roles.js";
import { screeningRoutes } from "./screening.js";
import { searchRoutes } from "./search.js";
import { serverGuideRoutes } from "./server-guide.js";
import { serversRoutes } from "./servers.js";
import { serverVerificationRoutes } from "./server-verification.js";
import { serverReportsRoutes } from "./server-reports.js";
import { statusRoutes } from "./status.js";
import { tasksRoutes } from "./tasks.js";
import { threadsRoutes } from "./threads.js";
import { voiceRoutes } from "./voice.js";
import { devPeopleRoutes } from "./dev-people.js";
import { totpRoutes } from "./totp.js";
import { unreadRoutes } from "./unread.js";
import { userStatusRoutes } from "./user-status.js";
import { usersRoutes } from "./users.js";
import { webhooksRoutes } from "./webhooks.js";
import { serverCustomizationRoutes } from "./server-customization.js";

export type RouteModule = (app: FastifyInstance, ctx: AppContext) => void | Promise<void>;

const ROUTE_MODULES: RouteModule[] = [
  statusRoutes,
  authRoutes,
  authEmailRoutes,
  totpRoutes,
  accountRoutes,
  usersRoutes,
  serversRoutes,
  serverVerificationRoutes,
  serverGuideRoutes,
  invitesRoutes,
  screeningRoutes,
  channelsRoutes,
  channelOrderRoutes,
  rolesRoutes,
  moderationRoutes,
  memberModerationRoutes,
  serverReportsRoutes,
  auditLogRoutes,
  automodRoutes,
  messagesRoutes,
  threadsRoutes,
  voiceRoutes,
  playInvitesRoutes,
  gamesRoutes,
  reactionsRoutes,
  unreadRoutes,
  keybindsRoutes,
  searchRoutes,
  userStatusRoutes,
  filesRoutes,
  expressionsRoutes,
  gifsRoutes,
  friendsRoutes,
  dmsRoutes,
  notificationsRoutes,
  profilesRoutes,
  pushRoutes,
  membersRoutes,
  tasksRoutes,
  calendarRoutes,
  webhooksRoutes,
  botsRoutes,
  oauth2Routes,
  onboardingRoutes,
  mojoRoutes,
  languagePacksRoutes,
  serverCustomizationRoutes,
  devRoutes,
  devRealtimeRoutes,
  devMessagesRoutes,
  devPeopleRoutes,
  devMediaRoutes,
  callRoutes,
  voiceRegionRoutes,
];

export async function registerRoutes(app: FastifyInstance, ctx: AppContext): Promise<void> {
  for (const routes of ROUTE_MODULES) {
    await app.register(async (scope) => routes(scope, ctx));
  }
}
