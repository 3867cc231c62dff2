// The level as a number in a ring that fills with the progress through the level.
import { ringColour, ringShare } from './ringRules.ts';

const RADIUS = 13;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export interface MojoLevelRingProps {
  level: number;
  progress?: number;
  size?: number;
}

export function MojoLevelRing({ level, progress = 1, size = 32 }: MojoLevelRingProps) {
  const shown = Math.max(1, Math.round(Number.isFinite(level) ? level : 1));
  const arc = ringShare(progress) * CIRCUMFERENCE;
  return (
    <svg className="mojo-ring" width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" data-level={shown}>
      <circle cx="16" cy="16" r={RADIUS} fill="none" stroke="var(--sel-surface)" strokeWidth="3" />
      <circle
        cx="16"
        cy="16"
        r={RADIUS}
        fill="none"
        stroke={ringColour(shown)}
        strokeWidth="3"
        strokeLinecap="round"
        strokeDasharray={`${arc} ${CIRCUMFERENCE}`}
        transform="rotate(-90 16 16)"
        style={{ transition: 'stroke-dasharray 300ms' }}
      />
      <text x="16" y="16" textAnchor="middle" dominantBaseline="central" fontWeight="700" fontSize={shown >= 10 ? 11 : 13} fill="currentColor">
        {shown}
      </text>
    </svg>
  );
}
