// What a route shows while its page module loads.
import { useLingui } from '@lingui/react/macro';
import { Loader2 } from 'lucide-react';
import './routes.css';

/** `pageName` is an English literal of the route tables, shown as it is. */
export function RouteLoading({ pageName }: { pageName: string }) {
  const { t } = useLingui();
  return (
    <div className="route-loading" role="status">
      <Loader2 size={24} className="route-loading__spinner" aria-hidden="true" />
      <span className="text-sub text-text-muted">{`${t`Loading`} ${pageName}...`}</span>
    </div>
  );
}
