// Membership screening: the signed-in user's screening status in each server
// (whether they still have to accept the rules or wait for approval) and, for
// moderators, the members waiting for approval.
import { proxy, useSnapshot } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { getUserById } from '../auth/index.ts';
import { logger } from '../logger.ts';

const log = logger('ServerScreening');

export interface PendingMember {
  userId: string;
  acceptedAt: string | null;
  name?: string;
  avatarUrl?: string;
  username?: string;
}

export interface ServerScreeningState {
  /** Server id to the user's status there: "pending_acceptance", "pending_approval", "accepted" or another. */
  screeningStatus: Record<string, string>;
  loading: boolean;
  pendingMembers: Record<string, PendingMember[]>;
  pendingLoading: Record<string, boolean>;
}

export const serverScreeningState = proxy<ServerScreeningState>({
  screeningStatus: {},
  loading: false,
  pendingMembers: {},
  pendingLoading: {},
});

type Json = Record<string, unknown>;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function setStatus(serverId: string, status: string): void {
  serverScreeningState.screeningStatus[serverId] = status;
}

/** The user's status in a server, stored; null when it cannot be read. */
export async function checkStatus(serverId: string): Promise<string | null> {
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.SERVER_SCREENING_STATUS(serverId));
    const status = text(answer?.status);
    if (!status) return null;
    setStatus(serverId, status);
    return status;
  } catch (error) {
    log.warn('Screening status check failed:', error);
    return null;
  }
}

/** Reads the status of many servers in one request; failures leave the known statuses. */
export async function bulkCheck(serverIds: readonly string[]): Promise<void> {
  if (serverIds.length === 0) return;
  serverScreeningState.loading = true;
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.SERVER_SCREENING_BULK_STATUS, {
      method: 'POST',
      body: { serverIds },
    });
    const statuses = answer?.statuses;
    if (typeof statuses === 'object' && statuses !== null) {
      for (const [serverId, status] of Object.entries(statuses as Json)) {
        if (typeof status === 'string') setStatus(serverId, status);
      }
    }
  } catch (error) {
    log.warn('Screening bulk check failed:', error);
  } finally {
    serverScreeningState.loading = false;
  }
}

/** Accepts a server's rules; answers the new status. Failures reach the caller. */
export async function acceptScreening(serverId: string): Promise<string> {
  const answer = await apiFetch<Json>(API_ENDPOINTS.SERVER_ACCEPT_SCREENING(serverId), { method: 'POST' });
  const status = text(answer?.status);
  setStatus(serverId, status);
  return status;
}

/** Loads the members waiting for approval, with their names and avatars. */
export async function fetchPending(serverId: string): Promise<void> {
  serverScreeningState.pendingLoading[serverId] = true;
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.SERVER_SCREENING_PENDING(serverId));
    const rows = Array.isArray(answer?.pending) ? (answer.pending as unknown[]) : [];
    const pending: PendingMember[] = rows
      .filter((row): row is Json => typeof row === 'object' && row !== null && typeof (row as Json).userId === 'string')
      .map((row) => ({ userId: row.userId as string, acceptedAt: text(row.acceptedAt) || null }));
    const described = await Promise.all(
      pending.map(async (entry) => {
        try {
          const user = await getUserById(entry.userId);
          return {
            ...entry,
            name: user.name || user.username || entry.userId,
            avatarUrl: user.avatarUrl ?? '',
            username: user.username ?? '',
          };
        } catch {
          return entry;
        }
      }),
    );
    serverScreeningState.pendingMembers[serverId] = described;
  } catch (error) {
    log.warn('Loading the members awaiting approval failed:', error);
    serverScreeningState.pendingMembers[serverId] = [];
  } finally {
    serverScreeningState.pendingLoading[serverId] = false;
  }
}

/** A member left the server's waiting list (approved here or elsewhere). */
export function removePending(serverId: string, userId: string): void {
  const list = serverScreeningState.pendingMembers[serverId];
  if (list) serverScreeningState.pendingMembers[serverId] = list.filter((entry) => entry.userId !== userId);
}

/** Approves a waiting member. Failures reach the caller. */
export async function approveUser(serverId: string, userId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.SERVER_SCREENING_APPROVE(serverId), { method: 'POST', body: { userId } });
  removePending(serverId, userId);
}

export function needsScreening(serverId: string): boolean {
  const status = serverScreeningState.screeningStatus[serverId];
  return status === 'pending_acceptance' || status === 'pending_approval';
}

export function reset(): void {
  serverScreeningState.screeningStatus = {};
  serverScreeningState.loading = false;
  serverScreeningState.pendingMembers = {};
  serverScreeningState.pendingLoading = {};
}

const operations = { checkStatus, bulkCheck, acceptScreening, fetchPending, approveUser, needsScreening, setStatus, reset };

export type ServerScreeningView = Readonly<ServerScreeningState> & typeof operations;

/** The views' hook over the screening store and its operations. */
export function useServerScreeningStore(): ServerScreeningView;
export function useServerScreeningStore<T>(selector: (view: ServerScreeningView) => T): T;
export function useServerScreeningStore<T>(selector?: (view: ServerScreeningView) => T): ServerScreeningView | T {
  const snapshot = useSnapshot(serverScreeningState);
  // Reads go through the snapshot, which records which fields this view uses.
  const view = new Proxy(snapshot, {
    get: (target, key, receiver) =>
      key in operations ? operations[key as keyof typeof operations] : Reflect.get(target, key, receiver),
    has: (target, key) => key in operations || key in target,
  }) as unknown as ServerScreeningView;
  return selector ? selector(view) : view;
}
