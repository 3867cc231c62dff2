// A server's verification: its state and the request for it.
import { API_ENDPOINTS, apiErrorMessage, apiFetch } from '../api/index.ts';

export type VerificationState = 'none' | 'pending' | 'approved' | 'rejected';

export interface ServerVerificationRecord {
  verified?: boolean;
  state?: VerificationState;
  rejectionReason?: string | null;
}

/** The state to show: "approved" when verified, else the record's state, else "none". */
export function shownVerificationState(record: ServerVerificationRecord | null | undefined): VerificationState {
  if (record?.verified) return 'approved';
  return record?.state ?? 'none';
}

export async function loadServerVerification(serverId: string): Promise<ServerVerificationRecord> {
  const answer = await apiFetch<{ verification?: ServerVerificationRecord }>(API_ENDPOINTS.SERVER_VERIFICATION(serverId));
  return answer?.verification ?? { state: 'none' };
}

/** Sends the trimmed reason; a refusal answers the back end's message, else `fallback`. */
export async function requestServerVerification(
  serverId: string,
  reason: string,
  fallback: string,
): Promise<{ success: true; verification: ServerVerificationRecord } | { success: false; error: string }> {
  try {
    const answer = await apiFetch<{ verification?: ServerVerificationRecord }>(API_ENDPOINTS.SERVER_VERIFICATION_REQUEST(serverId), {
      method: 'POST',
      body: { reason: reason.trim() },
    });
    return { success: true, verification: answer?.verification ?? { state: 'pending' } };
  } catch (error) {
    return { success: false, error: apiErrorMessage(error, fallback) };
  }
}
