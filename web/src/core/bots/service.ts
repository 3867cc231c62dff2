// The bots back end as the client uses it: discovery, adding a bot to a server
// (by id for approved bots, by development token for the rest), a server's
// bots and their removal, the bot account's own development token, profile
// and review, and the account's conversion and API key.
import { API_ENDPOINTS, apiFetch, pathSegment, withQuery } from '../api/index.ts';

export interface ServerBot {
  id: string;
  name: string;
  avatar: string;
  isOnline: boolean;
  description: string;
  /** The configuration address, from whichever field the back end used. */
  dashboardUrl: string;
}

export interface ServerBotPage {
  bots: ServerBot[];
  total: number;
  hasMore: boolean;
}

export interface DiscoveredBot {
  id: string;
  name: string;
  avatar: string;
  official: boolean;
  serverCount: number;
  stats: { rating: number; ratingCount: number };
  description: string;
  tags: string[];
  website: string;
  supportServer: string;
  requestedPermissions: number;
}

export interface DevTokenPreview {
  botId: string;
  name: string;
  avatar: string;
  requestedPermissions: number;
}

export interface DevToken {
  token: string | null;
  createdAt: string | null;
  expiresAt: string | null;
  expired: boolean;
  usedSlots: number;
  maxServers: number;
}

export const SERVER_BOTS_PAGE_SIZE = 6;
export const DISCOVERY_PAGE_SIZE = 20;

const base = () => API_ENDPOINTS.BOTS_SERVER_LIST;
const serverPath = (serverId: string, ...rest: string[]) => [base(), pathSegment(serverId), ...rest].join('/');

function serverBotOf(raw: Record<string, unknown>): ServerBot {
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    id: text(raw.id),
    name: text(raw.name),
    avatar: text(raw.avatar),
    isOnline: raw.isOnline === true,
    description: text(raw.description),
    dashboardUrl: text(raw.dashboard_url) || text(raw.config_url) || text(raw.botDashboardUrl),
  };
}

export const botService = {
  async discoverBots(page = 1, limit = DISCOVERY_PAGE_SIZE, search = '', kind = ''): Promise<{ bots: DiscoveredBot[]; total: number }> {
    const answer = await apiFetch<{ bots?: DiscoveredBot[]; total?: number }>(
      withQuery(API_ENDPOINTS.BOTS_DISCOVER, { page, limit, search: search.trim() || undefined, kind: kind || undefined }),
      { auth: false },
    );
    return { bots: answer?.bots ?? [], total: answer?.total ?? 0 };
  },
  inviteBot(botUserId: string, serverId: string, grantedPermissions = 0) {
    return apiFetch(serverPath(serverId, 'invite'), { method: 'POST', body: { botUserId, grantedPermissions } });
  },
  previewDevToken(token: string) {
    return apiFetch<DevTokenPreview>(`${base()}/dev-token/preview`, { method: 'POST', body: { token } });
  },
  inviteBotByDevToken(serverId: string, token: string, grantedPermissions = 0) {
    return apiFetch(serverPath(serverId, 'invite', 'token'), { method: 'POST', body: { token, grantedPermissions, acknowledgeRisk: true } });
  },
  getDevToken: () => apiFetch<DevToken>(`${base()}/me/dev-token`),
  createDevToken: () => apiFetch<DevToken>(`${base()}/me/dev-token`, { method: 'POST' }),
  revokeDevToken: () => apiFetch(`${base()}/me/dev-token`, { method: 'DELETE' }),
};

export async function listServerBots(serverId: string, page: number): Promise<ServerBotPage> {
  const answer = await apiFetch<{ bots?: Record<string, unknown>[]; total?: number; hasMore?: boolean }>(
    withQuery(serverPath(serverId, 'bots'), { page, limit: SERVER_BOTS_PAGE_SIZE }),
  );
  return { bots: (answer?.bots ?? []).map(serverBotOf), total: answer?.total ?? 0, hasMore: answer?.hasMore === true };
}

export function removeServerBot(serverId: string, botId: string) {
  return apiFetch(serverPath(serverId, 'bots', pathSegment(botId), 'remove'), { method: 'POST' });
}

export interface BotCategory {
  value: string;
  label: string;
}

export async function botCategories(): Promise<BotCategory[]> {
  return (await apiFetch<{ categories?: BotCategory[] }>(`${base()}/categories`, { auth: false }))?.categories ?? [];
}

export const resubmitBot = () => apiFetch(`${base()}/me/resubmit`, { method: 'POST' });

export function updateBotProfile(profile: Record<string, unknown>) {
  return apiFetch(`${base()}/profile`, { method: 'PUT', body: profile });
}

export async function loadOwnProfile(userId: string): Promise<Record<string, unknown>> {
  const answer = await apiFetch<Record<string, unknown>>(withQuery(API_ENDPOINTS.USER_PROFILE, { userId }));
  return (answer?.user as Record<string, unknown> | undefined) ?? answer ?? {};
}

export function convertToBot(dashboardUrl: string) {
  return apiFetch<Record<string, unknown>>(API_ENDPOINTS.USER_UPDATE_PROFILE, {
    method: 'PUT',
    body: { isBot: true, ...(dashboardUrl.trim() ? { botDashboardUrl: dashboardUrl.trim() } : {}) },
  });
}

export async function generateBotApiKey(): Promise<string> {
  const answer = await apiFetch<{ botApiKey?: string }>(API_ENDPOINTS.USER_UPDATE_PROFILE, { method: 'PUT', body: { generateBotApiKey: true } });
  if (!answer?.botApiKey) throw new Error('No key in the answer');
  return answer.botApiKey;
}
