// The round trip to the media server in the voice section: a signal icon with the milliseconds,
// and on a press a popover with the tier, the media server's region and the last minute's graph.
import { useEffect, useRef, useState } from 'react';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { SignalHigh, SignalLow, SignalMedium, type LucideIcon } from 'lucide-react';
import { latencyGraph, latencyTier, type LatencyTier, type RoomMediaStatus } from '../../voice/index.ts';

const TIER_LOOK: Record<LatencyTier, { Icon: LucideIcon; colour: string }> = {
  good: { Icon: SignalHigh, colour: 'var(--online)' },
  fair: { Icon: SignalMedium, colour: 'var(--warning)' },
  poor: { Icon: SignalLow, colour: 'var(--danger)' },
};

export function LatencyIndicator({ status, regionName }: { status: Pick<RoomMediaStatus, 'currentPing' | 'pingHistory' | 'connectionQuality'>; regionName: string | null }) {
  const { t } = useLingui();
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const { currentPing: ping, pingHistory } = status;
  const tier = latencyTier(ping, status.connectionQuality);
  const { Icon, colour } = TIER_LOOK[tier];
  const graph = latencyGraph(pingHistory);
  const tierText = tier === 'good' ? t`Connection is fine.` : tier === 'fair' ? t`Slight delay — still usable.` : t`Poor connection. Expect stutter.`;

  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      if (!area.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div className="latency" ref={area}>
      <button
        type="button"
        className="latency__button"
        aria-label={ping !== null ? t`Connection: ${ping} ms` : t`Connection quality`}
        aria-haspopup="dialog"
        aria-expanded={open}
        data-tip={t`Connection`}
        data-tip-pos="top"
        data-tier={tier}
        onClick={() => setOpen((now) => !now)}
      >
        <Icon size={14} aria-hidden="true" style={{ color: colour }} />
        {ping !== null && <span className="latency__ms">{ping}</span>}
      </button>
      {open && (
        <div className="latency__popover" role="dialog" aria-label={t`Connection`}>
          <div className="latency__head">
            <span className="latency__label">
              <Trans>Latency</Trans>
            </span>
            <span className="latency__value">{ping !== null ? t`${ping} ms` : '—'}</span>
          </div>
          <p className="latency__tier">{tierText}</p>
          {regionName && (
            <p className="latency__region">
              <Trans>
                Voice server: <span className="latency__region-name">{regionName}</span>
              </Trans>
            </p>
          )}
          {graph ? (
            <>
              <svg className="latency__graph" width={180} height={44} viewBox="0 0 180 44" role="img" aria-label={t`Latency over the last minute`}>
                <path d={graph.path} fill="none" stroke={colour} strokeWidth={2} strokeLinejoin="round" strokeLinecap="round" />
              </svg>
              <div className="latency__stats">
                <span>{t`min ${graph.min}`}</span>
                <span>{t`avg ${graph.avg}`}</span>
                <span>{t`max ${graph.max}`}</span>
              </div>
            </>
          ) : (
            <p className="latency__measuring">
              <Trans>Measuring…</Trans>
            </p>
          )}
          <p className="latency__span">
            <Plural value={pingHistory.length * 2} one="Last # second" other="Last # seconds" />
          </p>
        </div>
      )}
    </div>
  );
}
