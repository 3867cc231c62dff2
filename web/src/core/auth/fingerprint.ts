// The device fingerprint sent with sign-in and registration: computed once per
// page life, never blocking a sign-in (an empty text when it fails or takes
// longer than four seconds). The library's remote logging is switched off:
// its sampled path downloads and runs code from a third party.
import { logger } from '../logger.ts';

const log = logger('AuthActions');

export const FINGERPRINT_TIMEOUT_MS = 4000;

let computed: Promise<string> | null = null;

async function compute(): Promise<string> {
  try {
    const { getThumbmark } = await import('@thumbmarkjs/thumbmarkjs');
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<string>((resolve) => {
      timer = setTimeout(() => resolve(''), FINGERPRINT_TIMEOUT_MS);
    });
    const value = await Promise.race([getThumbmark({ logging: false }).then((result) => result.thumbmark), timeout]);
    clearTimeout(timer);
    return typeof value === 'string' ? value : '';
  } catch (error) {
    log.warn('fingerprint compute failed (failing open):', error);
    return '';
  }
}

/** The fingerprint; the pages call it when they mount so it is ready at submit time. */
export function getDeviceFingerprint(): Promise<string> {
  computed ??= compute();
  return computed;
}
