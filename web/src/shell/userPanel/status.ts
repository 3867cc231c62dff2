// The presence choices a user picks for themselves, and the one request that
// stores a choice: the back end keeps it and announces it, the local presence
// follows at once.
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';
import { apiFetch, API_ENDPOINTS } from '../../core/api/index.ts';
import { updatePresence } from '../../core/presence.ts';

export type OwnStatus = 'online' | 'idle' | 'dnd' | 'invisible';

export const OWN_STATUSES: readonly { key: OwnStatus; label: MessageDescriptor }[] = [
  { key: 'online', label: msg`Online` },
  { key: 'idle', label: msg`Idle` },
  { key: 'dnd', label: msg`Do Not Disturb` },
  { key: 'invisible', label: msg`Invisible` },
];

export function isOwnStatus(value: unknown): value is OwnStatus {
  return value === 'online' || value === 'idle' || value === 'dnd' || value === 'invisible';
}

export interface CustomStatus {
  statusType: OwnStatus;
  statusText: string;
  statusEmoji: string;
}

/** Stores the status on the back end, then in the user's own presence (invisible counts as offline). */
export async function saveCustomStatus(userId: string, status: CustomStatus): Promise<void> {
  await apiFetch(API_ENDPOINTS.USER_CUSTOM_STATUS, { method: 'PUT', body: status });
  updatePresence(userId, {
    statusType: status.statusType,
    statusText: status.statusText || null,
    statusEmoji: status.statusEmoji || null,
    isOnline: status.statusType !== 'invisible',
  });
}
