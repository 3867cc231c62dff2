// The list's own rows: dividers, skeleton rows, the channel intro, the load
// error and the file drop overlay.
import { memo } from 'react';
import { AlertTriangle, Hash, Megaphone, Paperclip } from 'lucide-react';
import { Trans, useLingui } from '@lingui/react/macro';
import { formatDayLabel } from '../../core/util/index.ts';
import { buttonPrimary } from '../../shell/ui/index.ts';
import { skeletonRow } from './scrollPlace.ts';

export const DateDivider = memo(function DateDivider({ timestamp }: { timestamp: string | null | undefined }) {
  return (
    <div className="ml-divider ml-date" role="separator">
      <span className="ml-divider-label">{formatDayLabel(timestamp)}</span>
    </div>
  );
});

export const UnreadDivider = memo(function UnreadDivider() {
  return (
    <div className="ml-divider ml-unread" id="new-messages-bar" role="separator">
      <span className="ml-unread-tag">
        <Trans>NEW</Trans>
      </span>
    </div>
  );
});

export const SkeletonRows = memo(function SkeletonRows({ count = 12, seedOffset = 0 }: { count?: number; seedOffset?: number }) {
  return (
    <div className="ml-skeletons" aria-hidden="true">
      {Array.from({ length: count }, (_, index) => {
        const row = skeletonRow(index, seedOffset);
        return (
          <div className="ml-skeleton" key={index}>
            <div className="ml-skeleton-avatar" />
            <div className="ml-skeleton-body">
              <div className="ml-skeleton-head">
                <span className="ml-skeleton-bar" style={{ width: row.name }} />
                <span className="ml-skeleton-bar ml-skeleton-time" style={{ width: 40 }} />
              </div>
              {row.lines.map((width, line) => (
                <span className="ml-skeleton-bar ml-skeleton-line" key={line} style={{ width: `${width}%` }} />
              ))}
              {row.image ? <span className="ml-skeleton-image" style={{ width: row.image.width, height: row.image.height }} /> : null}
            </div>
          </div>
        );
      })}
    </div>
  );
});

export function ChannelIntro({ name, announcement }: { name: string; announcement: boolean }) {
  const Icon = announcement ? Megaphone : Hash;
  return (
    <div className="ml-intro">
      <div className="ml-intro-icon" aria-hidden="true">
        <Icon size={36} />
      </div>
      <h2 className="ml-intro-title">
        <Trans>Welcome to #{name}</Trans>
      </h2>
      <p className="ml-intro-text">
        <Trans>This is the start of the #{name} channel. Say hi.</Trans>
      </p>
    </div>
  );
}

export function StartLabel() {
  return (
    <div className="ml-start">
      <Trans>Start of conversation</Trans>
    </div>
  );
}

export function MessageLoadError({ error, retry }: { error: string | Error | null | undefined; retry: () => void }) {
  const text = error instanceof Error ? error.message : (error ?? '');
  return (
    <div className="ml-load-error" role="alert">
      <AlertTriangle size={32} aria-hidden="true" />
      <div className="ml-load-error-title">
        <Trans>Error loading messages</Trans>
      </div>
      {text ? <div className="ml-load-error-text">{text}</div> : null}
      <button type="button" className={buttonPrimary} onClick={retry}>
        <Trans>Try Again</Trans>
      </button>
    </div>
  );
}

export function FileDropOverlay({ visible }: { visible: boolean }) {
  const { t } = useLingui();
  if (!visible) return null;
  return (
    <div className="ml-drop" aria-label={t`Drop files to upload`}>
      <div className="ml-drop-inner">
        <Paperclip size={40} aria-hidden="true" />
        <span>
          <Trans>Drop files to upload</Trans>
        </span>
      </div>
    </div>
  );
}
