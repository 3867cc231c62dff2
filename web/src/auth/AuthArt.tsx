// The illustrations beside the sign-in and registration forms: evening scenes
// drawn from plain shapes in the boot splash's colour set, with a caption at the bottom.
import type { ReactNode } from 'react';
import { PALETTE } from '../shell/boot/scene.ts';

/** The splash picture's colours, and the dusk of these skies. */
const C = { ...PALETTE, dusk: '#241331' } as const;

const BULBS = [C.butter, C.coral, C.mint, C.tang, C.sky, C.rose];

function Sky() {
  return (
    <>
      <defs>
        <linearGradient id="au-sky" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor={C.night} />
          <stop offset="0.6" stopColor={C.dusk} />
          <stop offset="1" stopColor={C.plum} />
        </linearGradient>
      </defs>
      <rect width="800" height="900" fill="url(#au-sky)" />
      {[
        [90, 80],
        [240, 140],
        [420, 60],
        [610, 120],
        [720, 40],
        [520, 200],
        [150, 230],
      ].map(([x, y]) => (
        <circle key={`${x}-${y}`} cx={x} cy={y} r="2" fill={C.cream} opacity="0.6" />
      ))}
      <circle cx="650" cy="170" r="46" fill={C.butter} opacity="0.9" />
      <circle cx="668" cy="158" r="46" fill={C.dusk} />
    </>
  );
}

/** A figure standing or seated: body, head and an arm. */
function Figure({ x, y, body, skin, scale = 1 }: { x: number; y: number; body: string; skin: string; scale?: number }) {
  return (
    <g transform={`translate(${x} ${y}) scale(${scale})`}>
      <rect x="-34" y="0" width="68" height="150" rx="34" fill={body} />
      <circle cx="0" cy="-30" r="28" fill={skin} />
      <rect x="22" y="30" width="16" height="70" rx="8" fill={skin} transform="rotate(-24 30 30)" />
    </g>
  );
}

function LightsScene() {
  // A string of lights hangs between two poles over a group of friends.
  const [x0, y0, cx, cy, x1, y1] = [40, 200, 400, 330, 760, 200];
  const bulbs = Array.from({ length: 11 }, (_, i) => {
    const t = (i + 0.5) / 11;
    const x = (1 - t) ** 2 * x0 + 2 * (1 - t) * t * cx + t ** 2 * x1;
    const y = (1 - t) ** 2 * y0 + 2 * (1 - t) * t * cy + t ** 2 * y1;
    return { x, y, color: BULBS[i % BULBS.length] };
  });
  return (
    <svg viewBox="0 0 800 900" preserveAspectRatio="xMidYMid slice" aria-hidden="true">
      <Sky />
      <rect x="34" y="180" width="10" height="720" fill={C.wood} />
      <rect x="756" y="180" width="10" height="720" fill={C.wood} />
      <path d={`M${x0} ${y0} Q${cx} ${cy} ${x1} ${y1}`} fill="none" stroke={C.ink} strokeWidth="3" />
      {bulbs.map(({ x, y, color }) => (
        <g key={x}>
          <circle cx={x} cy={y + 14} r="22" fill={color} opacity="0.18" />
          <rect x={x - 3} y={y} width="6" height="6" fill={C.ink} />
          <ellipse cx={x} cy={y + 15} rx="8" ry="11" fill={color} />
        </g>
      ))}
      <rect x="0" y="590" width="800" height="310" fill={C.ink} />
      <Figure x={200} y={430} body={C.berry} skin={C.tang} />
      <Figure x={330} y={410} body={C.rose} skin={C.cream} scale={1.08} />
      <Figure x={470} y={440} body={C.mint} skin={C.coral} scale={0.96} />
      <Figure x={600} y={420} body={C.sky} skin={C.butter} />
      <rect x="250" y="530" width="300" height="24" rx="12" fill={C.wood2} />
      <circle cx="330" cy="520" r="12" fill={C.coral} />
      <circle cx="420" cy="522" r="10" fill={C.butter} />
    </svg>
  );
}

function CouchScene() {
  // A long couch with room left on it, a lamp and a window.
  return (
    <svg viewBox="0 0 800 900" preserveAspectRatio="xMidYMid slice" aria-hidden="true">
      <Sky />
      <rect x="470" y="80" width="240" height="260" rx="16" fill={C.ink} />
      <rect x="486" y="96" width="208" height="228" rx="8" fill={C.dusk} />
      <circle cx="600" cy="190" r="40" fill={C.butter} opacity="0.85" />
      <rect x="0" y="600" width="800" height="300" fill={C.wood} />
      <rect x="90" y="200" width="10" height="400" fill={C.ink} />
      <path d="M40 200 H150 L125 130 H65 Z" fill={C.tang} />
      <ellipse cx="95" cy="220" rx="120" ry="40" fill={C.tang} opacity="0.12" />
      <rect x="150" y="400" width="560" height="150" rx="40" fill={C.berry} />
      <rect x="170" y="330" width="520" height="110" rx="36" fill={C.rose} />
      <rect x="130" y="400" width="70" height="160" rx="30" fill={C.wood2} />
      <rect x="660" y="400" width="70" height="160" rx="30" fill={C.wood2} />
      <rect x="200" y="550" width="20" height="50" fill={C.ink} />
      <rect x="640" y="550" width="20" height="50" fill={C.ink} />
      <Figure x={270} y={320} body={C.mint} skin={C.coral} scale={0.9} />
      <Figure x={400} y={310} body={C.sky} skin={C.tang} scale={0.95} />
      <rect x="500" y="350" width="70" height="60" rx="18" fill={C.butter} />
      <rect x="590" y="354" width="60" height="54" rx="18" fill={C.coral} />
    </svg>
  );
}

export type AuthScene = 'lights' | 'couch';

export interface AuthArtProps {
  scene: AuthScene;
  kicker: ReactNode;
  title: ReactNode;
  text: ReactNode;
}

export function AuthArt({ scene, kicker, title, text }: AuthArtProps) {
  return (
    <>
      {scene === 'lights' ? <LightsScene /> : <CouchScene />}
      <div className="au-art-caption">
        <p className="au-art-kicker">{kicker}</p>
        <p className="au-art-title">{title}</p>
        <p className="au-art-text">{text}</p>
      </div>
    </>
  );
}
