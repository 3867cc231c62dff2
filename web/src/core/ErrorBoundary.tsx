// Catches rendering errors of a subtree. A module of an older build that the
// server no longer has (after an update) reloads the page once per browser
// session; anything else shows a recovery card.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Trans } from '@lingui/react/macro';
import { TriangleAlert } from 'lucide-react';
import { hideBootSplash } from './bootSplash.ts';
import { logger } from './logger.ts';
import { buttonPrimary, buttonSecondary } from '../shell/ui/index.ts';
import './ErrorBoundary.css';

const log = logger('ErrorBoundary');

/** Session storage: when the one automatic reload for a stale module happened (ms, as text). */
export const CHUNK_RELOAD_KEY = 'velmor:chunk-reload-attempted';

const STALE_MODULE_MARKERS = [
  'Failed to fetch dynamically imported module',
  'Importing a module script failed',
  'Loading chunk',
  'Loading CSS chunk',
];

export interface ErrorBoundaryProps {
  /** The boundary's name in logs, such as "Root", "Auth" or "Workspace". */
  name?: string;
  /** Text of the card in place of the default one. */
  message?: ReactNode;
  /** Renders instead of the card. */
  fallback?: (error: Error | null, reset: () => void) => ReactNode;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  hasError: boolean;
  error: Error | null;
  errorInfo: ErrorInfo | null;
  errorCount: number;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message || String(error);
  return String(error);
}

function isStaleModuleError(error: unknown): boolean {
  const text = errorText(error);
  return STALE_MODULE_MARKERS.some((marker) => text.includes(marker));
}

function readSession(key: string): string | null {
  try {
    return sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeSession(key: string, value: string | null): void {
  try {
    if (value === null) sessionStorage.removeItem(key);
    else sessionStorage.setItem(key, value);
  } catch {
    // Storage refused: the marker only saves a reload loop when it works.
  }
}

/** Page-level actions, replaceable in tests. */
export const pageActions = {
  reload: () => window.location.reload(),
  goHome: () => window.location.assign('/'),
};

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { hasError: false, error: null, errorInfo: null, errorCount: 0 };

  static getDerivedStateFromError(): Partial<ErrorBoundaryState> {
    return { hasError: true };
  }

  componentDidCatch(error: Error, errorInfo: ErrorInfo): void {
    if (this.props.name === 'Root') hideBootSplash();
    if (isStaleModuleError(error)) {
      if (readSession(CHUNK_RELOAD_KEY) === null) {
        writeSession(CHUNK_RELOAD_KEY, String(Date.now()));
        log.warn('A module of an older build could not be loaded; reloading for the new build');
        pageActions.reload();
        return;
      }
      log.error('A module still failed to load after the reload; the client is probably offline');
    } else {
      writeSession(CHUNK_RELOAD_KEY, null);
    }
    log.error('Error caught by boundary:', errorText(error), errorInfo.componentStack, this.props.name ?? 'Unknown');
    this.setState((state) => ({ error, errorInfo, errorCount: state.errorCount + 1 }));
  }

  reset = (): void => {
    if (this.state.errorCount > 3) {
      pageActions.reload();
      return;
    }
    this.setState({ hasError: false, error: null, errorInfo: null });
  };

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    if (this.props.fallback) return this.props.fallback(this.state.error, this.reset);
    return (
      <div className="error-card-wrap">
        <div className="error-card" role="alert">
          <h2>
            <Trans>Something went wrong</Trans>
          </h2>
          <p>
            {this.props.message ?? (
              <Trans>We're sorry, but something unexpected happened. Please try refreshing the page.</Trans>
            )}
          </p>
          <div className="error-card__actions">
            <button type="button" className={buttonPrimary} onClick={this.reset}>
              <Trans>Try Again</Trans>
            </button>
            <button type="button" className={buttonSecondary} onClick={() => pageActions.goHome()}>
              <Trans>Go Home</Trans>
            </button>
          </div>
          {this.state.errorCount > 2 && (
            <p className="error-card__warning">
              <TriangleAlert size={16} aria-hidden="true" />
              <Trans>Multiple errors detected. Consider refreshing the page.</Trans>
            </p>
          )}
        </div>
      </div>
    );
  }
}
