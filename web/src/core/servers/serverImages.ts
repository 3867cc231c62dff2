// Uploads of a server's icon and banner: one multipart request with the field
// `file`, answering the stored picture's `url`.
import { t } from '@lingui/core/macro';
import { ApiError, apiErrorMessage, apiFetch, API_ENDPOINTS } from '../api/index.ts';
import type { ActionResult } from './actions.ts';

export async function uploadServerImage(serverId: string, kind: 'icon' | 'banner', file: File): Promise<ActionResult<{ url: string }>> {
  const form = new FormData();
  form.append('file', file, file.name);
  const path = kind === 'icon' ? API_ENDPOINTS.FILES_UPLOAD_SERVER_ICON(serverId) : API_ENDPOINTS.FILES_UPLOAD_SERVER_BANNER(serverId);
  try {
    const answer = await apiFetch<{ url?: string }>(path, { method: 'POST', body: form });
    if (!answer?.url) return { success: false, error: t`Failed to upload image` };
    return { success: true, url: answer.url };
  } catch (error) {
    return { success: false, error: error instanceof ApiError ? apiErrorMessage(error, t`Failed to upload image`) : t`Failed to upload image` };
  }
}
