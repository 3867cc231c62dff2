// The friends page's strip of first steps: the level, the ways to earn still open, and a way to
// hide it for good.
import { useEffect, useRef, useState, type ComponentType } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Check, Compass, Heart, MessageCircle, Mic, Smile, UserPlus, X, type LucideProps } from 'lucide-react';
import { useNavigate } from 'react-router';
import { dismissStrip, effectiveLevels, levelForPoints, levelName, loadMojo, mojoState, MOJO_RULE_KEYS, useMojo, useMojoRows } from '../core/mojo/index.ts';
import { buttonGhost, cx } from '../shell/ui/index.ts';
import { MojoLevelRing } from './MojoLevelRing.tsx';

export const ROW_ICONS: Record<string, ComponentType<LucideProps>> = {
  [MOJO_RULE_KEYS.FIRST_DM_SENT]: MessageCircle,
  [MOJO_RULE_KEYS.FIRST_FRIEND]: UserPlus,
  [MOJO_RULE_KEYS.FIRST_VOICE_JOIN]: Mic,
  [MOJO_RULE_KEYS.FIRST_REACTION_GIVEN]: Smile,
  [MOJO_RULE_KEYS.FIRST_REACTION_RECEIVED]: Heart,
  [MOJO_RULE_KEYS.JOINED_SECOND_SERVER]: Compass,
};

const PULSE_WINDOW_MS = 200;

export function GettingStartedStrip() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const mojo = useMojo();
  const rows = useMojoRows();
  const seen = useRef<Set<string> | null>(null);
  const [pulsing, setPulsing] = useState<string[]>([]);

  useEffect(() => {
    if (!mojoState.loaded) void loadMojo();
  }, []);

  useEffect(() => {
    if (!mojo.loaded) return;
    if (seen.current === null) {
      seen.current = new Set(mojo.earned);
      return;
    }
    const fresh = mojo.earned.filter((key) => !seen.current!.has(key));
    if (fresh.length === 0) return;
    fresh.forEach((key) => seen.current!.add(key));
    setPulsing(fresh);
    const timer = setTimeout(() => setPulsing([]), PULSE_WINDOW_MS);
    return () => clearTimeout(timer);
  }, [mojo.loaded, mojo.earned]);

  const allEarned = rows.lifetime.every((row) => mojo.earned.includes(row.key));
  if (!mojo.loaded || mojo.dismissed || allEarned) return null;

  const info = levelForPoints(mojo.total, effectiveLevels(mojo.levels));
  const currentLevel = info.level;
  const currentName = levelName(currentLevel);
  const total = mojo.total;
  const remaining = info.remaining;
  const nextLevel = currentLevel + 1;

  return (
    <section className="mojo-strip" aria-label={t`Getting started`} data-testid="getting-started">
      <div className="mojo-strip-head">
        <MojoLevelRing level={currentLevel} progress={info.progress} size={40} />
        <div className="mojo-strip-text">
          <strong>
            <Trans>
              Level {currentLevel} · {currentName}
            </Trans>
          </strong>
          <span className="home-muted">
            {info.nextLevelAt === null ? <Trans>{total} Mojo · top level</Trans> : <Trans>{total} Mojo · {remaining} to Level {nextLevel}</Trans>}
          </span>
        </div>
        <button type="button" className={buttonGhost} aria-label={t`Dismiss`} onClick={() => void dismissStrip()}>
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      <div className="mojo-strip-rows">
        {rows.lifetime.map((row) => {
          const Icon = ROW_ICONS[row.key] ?? Compass;
          const done = mojo.earned.includes(row.key);
          return (
            <button key={row.key} type="button" className={cx('mojo-strip-row', done && 'mojo-strip-row--done', pulsing.includes(row.key) && 'mojo-pulse')} onClick={row.go}>
              <Icon size={14} aria-hidden="true" /> {row.label}
              {done ? (
                <span className="home-muted">
                  <Check size={12} aria-hidden="true" /> <Trans>Done</Trans>
                </span>
              ) : null}
            </button>
          );
        })}
      </div>
      <button type="button" className={buttonGhost} onClick={() => navigate('/settings?tab=mojo')}>
        <Trans>See your Mojo</Trans>
      </button>
    </section>
  );
}
