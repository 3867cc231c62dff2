// The reachability banner of the sign-in and registration pages: says whether
// the user is offline, whether our servers are unreachable or only degraded,
// and offers a reload when the last probe found a better back end.
import { useEffect, useState } from 'react';
import { Trans } from '@lingui/react/macro';
import { RotateCw, TriangleAlert, WifiOff } from 'lucide-react';
import { bannerBase, bannerMarks, buttonGhost, cx } from '../shell/ui/index.ts';
import { checkBackendReachability, needsReloadForBackendSwitch, subscribeReachability, type ReachabilityState } from '../core/backend/index.ts';
import './BackendStatusBanner.css';

type Problem = 'offline' | 'degraded' | 'backend-unreachable';

function isProblem(state: ReachabilityState['state'] | null): state is Problem {
  return state === 'offline' || state === 'degraded' || state === 'backend-unreachable';
}

function ProblemText({ problem }: { problem: Problem }) {
  switch (problem) {
    case 'offline':
      return <Trans>You appear to be offline. Check your internet connection — this one is not on our end.</Trans>;
    case 'degraded':
      return (
        <Trans>Velmor is running but partly degraded. Some things may be slow or fail — we can see it and we are on it.</Trans>
      );
    default:
      return (
        <Trans>
          We cannot reach Velmor's servers right now. Your internet is working, so this is on our side or blocked on your
          network — it is not your account or your password.
        </Trans>
      );
  }
}

export function BackendStatusBanner({ reload = () => window.location.reload() }: { reload?: () => void }) {
  const [current, setCurrent] = useState<ReachabilityState['state'] | null>(null);
  const [lastProblem, setLastProblem] = useState<Problem | null>(null);
  const [retrying, setRetrying] = useState(false);

  useEffect(
    () =>
      subscribeReachability((reachability) => {
        setCurrent(reachability.state);
        if (reachability.state !== 'checking') setLastProblem(isProblem(reachability.state) ? reachability.state : null);
      }),
    [],
  );

  useEffect(() => {
    const onOnline = () => void checkBackendReachability().catch(() => {});
    window.addEventListener('online', onOnline);
    return () => window.removeEventListener('online', onOnline);
  }, []);

  // Nothing while the state is unknown, fine or being checked; our own Retry keeps the banner up meanwhile.
  const shown = isProblem(current) ? current : retrying ? lastProblem : null;
  if (!shown) return null;

  const retry = async () => {
    setRetrying(true);
    try {
      await checkBackendReachability();
    } catch {
      // The banner keeps the last state it heard.
    } finally {
      setRetrying(false);
    }
  };

  const Icon = shown === 'offline' ? WifiOff : TriangleAlert;
  return (
    <div role="status" aria-live="polite" className={cx(bannerBase, 'backend-banner')}>
      <span className="k-banner-icon" aria-hidden="true" style={{ color: bannerMarks[shown === 'degraded' ? 'warning' : 'error'] }}>
        <Icon size={16} />
      </span>
      <div className="k-banner-text">
        <ProblemText problem={shown} />
        {needsReloadForBackendSwitch() && (
          <button type="button" className="backend-banner-reload" onClick={reload}>
            <Trans>We found a backup server — reload to use it</Trans>
          </button>
        )}
      </div>
      <button type="button" className={buttonGhost} onClick={retry} disabled={retrying}>
        <RotateCw size={14} aria-hidden="true" className={retrying ? 'animate-spin' : undefined} />
        <Trans>Retry</Trans>
      </button>
    </div>
  );
}
