// A count-down in whole seconds, for buttons that may not be pressed again at once.
import { useCallback, useEffect, useState } from 'react';

export const RESEND_COOLDOWN_SECONDS = 60;

export function useCooldown(): { remaining: number; start: (seconds?: number) => void } {
  const [remaining, setRemaining] = useState(0);
  const counting = remaining > 0;

  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => setRemaining((left) => Math.max(0, left - 1)), 1000);
    return () => clearInterval(timer);
  }, [counting]);

  const start = useCallback((seconds = RESEND_COOLDOWN_SECONDS) => setRemaining(seconds), []);
  return { remaining, start };
}
