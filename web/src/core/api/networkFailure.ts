// A request that got no answer at all (no network, the back end down or out
// of reach) fails with the platform's own text ("Failed to fetch" and its
// kin); the user reads it as what it is, in their language. The back end's
// own error texts are not touched.
import { t } from '@lingui/core/macro';

/** The texts browsers and Node give a fetch that got no answer. */
const NO_ANSWER = /^(Failed to fetch|NetworkError when attempting to fetch resource\.|Load failed|fetch failed|Network request failed)$/;

/** Whether a thrown error is a request that got no answer. */
export function isNetworkFailure(error: unknown): boolean {
  return error instanceof TypeError && NO_ANSWER.test(error.message);
}

export function networkFailureText(): string {
  return t`Could not reach Velmor. Check your connection.`;
}

/** What to show for a thrown error: a network failure as one, else the error's own message, else null. */
export function thrownErrorText(error: unknown): string | null {
  if (isNetworkFailure(error)) return networkFailureText();
  return error instanceof Error && error.message ? error.message : null;
}
