// The back end's refusals as the client carries them: an ApiError with the
// status and the answer, and the message a view shows for one.
export class ApiError extends Error {
  readonly status: number;
  /** The parsed JSON answer, else its text, else null; absent when nothing was sent. */
  declare readonly body?: unknown;

  constructor(message: string, status: number, body?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    if (body !== undefined) Object.defineProperty(this, 'body', { value: body, enumerable: true });
  }
}

/**
 * The text to show for a failed request: the back end's own message when the
 * error is an ApiError with an answer and a meaningful message, else `fallback`.
 */
export function apiErrorMessage(error: unknown, fallback: string): string {
  if (!(error instanceof ApiError) || error.body === undefined || error.body === null) return fallback;
  const message = error.message.trim();
  if (!message || /^HTTP \d{3}$/.test(message)) return fallback;
  return message;
}
