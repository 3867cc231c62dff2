// The server guide: reading and saving it, and who sees it.
import { API_ENDPOINTS, apiErrorMessage, apiFetch } from '../api/index.ts';

export interface GuideResource {
  id?: string;
  channel_id: string;
  title: string;
  description: string;
  emoji: string;
}

export interface ServerGuideRecord {
  exists: boolean;
  enabled: boolean;
  welcome_title: string;
  welcome_body: string;
  resources: GuideResource[];
}

export const GUIDE_TITLE_MAX = 100;
export const GUIDE_BODY_MAX = 2000;
export const GUIDE_RESOURCES_MAX = 30;
export const RESOURCE_TITLE_MAX = 100;
export const RESOURCE_DESCRIPTION_MAX = 300;

export const EMPTY_GUIDE: ServerGuideRecord = { exists: false, enabled: true, welcome_title: '', welcome_body: '', resources: [] };

/** The empty guide overlaid with what the back end answered. */
export function guideFromAnswer(answer: Partial<ServerGuideRecord> | null | undefined): ServerGuideRecord {
  return { ...EMPTY_GUIDE, ...(answer ?? {}), resources: Array.isArray(answer?.resources) ? answer.resources : [] };
}

/** Shown when it exists and is on, or exists and the viewer may edit it. */
export function guideVisible(guide: ServerGuideRecord, isEditor: boolean): boolean {
  return guide.exists && (guide.enabled || isEditor);
}

export async function fetchServerGuide(serverId: string): Promise<ServerGuideRecord> {
  const answer = await apiFetch<{ guide?: Partial<ServerGuideRecord> }>(API_ENDPOINTS.SERVER_GUIDE(serverId));
  return guideFromAnswer(answer?.guide);
}

export async function saveServerGuide(
  serverId: string,
  guide: Pick<ServerGuideRecord, 'enabled' | 'welcome_title' | 'welcome_body' | 'resources'>,
  fallback: string,
): Promise<{ success: true; guide: ServerGuideRecord } | { success: false; error: string }> {
  try {
    const answer = await apiFetch<{ guide?: Partial<ServerGuideRecord> }>(API_ENDPOINTS.SERVER_GUIDE(serverId), {
      method: 'PUT',
      body: {
        enabled: guide.enabled,
        welcome_title: guide.welcome_title,
        welcome_body: guide.welcome_body,
        resources: guide.resources.map(({ channel_id, title, description, emoji }) => ({ channel_id, title, description, emoji })),
      },
    });
    return { success: true, guide: guideFromAnswer(answer?.guide) };
  } catch (error) {
    return { success: false, error: apiErrorMessage(error, fallback) };
  }
}
