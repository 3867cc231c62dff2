// First-run onboarding: the starter server of a language, the servers suggested by interest, and
// the report that the first-run tour is done.
import { API_ENDPOINTS, apiFetch, withQuery } from '../api/index.ts';

export interface SuggestedServer {
  serverId: string;
  name: string;
  icon: string | null;
  memberCount: number;
  blurb: string;
  description: string;
  isMember: boolean;
}

export interface OnboardingSuggestions {
  servers: SuggestedServer[];
  interests: string[];
}

/** Joins the user to the starter server of the language, when the back end has one. */
export async function autoJoinStarterServer(lang: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.ONBOARDING_AUTO_JOIN, { method: 'POST', body: { lang } });
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** Public servers to join for the language and, when any are chosen, the interests. */
export async function fetchOnboardingServers(lang: string, interests: readonly string[] = []): Promise<OnboardingSuggestions> {
  const answer = await apiFetch<{ servers?: unknown; interests?: unknown }>(
    withQuery(API_ENDPOINTS.ONBOARDING_SERVERS, { lang, interests: interests.length > 0 ? interests.join(',') : undefined }),
  );
  const servers = (Array.isArray(answer?.servers) ? answer.servers : [])
    .filter((entry): entry is Record<string, unknown> => !!entry && typeof entry === 'object' && typeof (entry as { serverId?: unknown }).serverId === 'string')
    .map((entry) => ({
      serverId: entry.serverId as string,
      name: text(entry.name),
      icon: typeof entry.icon === 'string' && entry.icon ? entry.icon : null,
      memberCount: typeof entry.memberCount === 'number' ? entry.memberCount : 0,
      blurb: text(entry.blurb),
      description: text(entry.description),
      isMember: entry.isMember === true,
    }));
  const offered = (Array.isArray(answer?.interests) ? answer.interests : []).filter((id): id is string => typeof id === 'string');
  return { servers, interests: offered };
}

/** Records on the back end that the first-run tour is done. */
export async function completeOnboarding(): Promise<void> {
  await apiFetch(API_ENDPOINTS.AUTH_COMPLETE_ONBOARDING, { method: 'POST' });
}
