// The boot splash's painting: a sleeping house at night with a lit basement room
// under the ground, joined to the street by a cable along which the loading
// signal travels. Drawn into the splash's SVG on a 1600 x 900 canvas with the
// ground line at y = 446 and the house centred on x = 800, so a portrait crop
// keeps the house. Every "random" placement uses the deterministic scatter rnd,
// so the picture is the same on every start.
//
// Inlined into index.html as a classic script: no imports allowed here.

export const PALETTE = {
  night: '#160d1f',
  plum: '#33183f',
  berry: '#7a2c5e',
  rose: '#b23a5f',
  coral: '#ff6b5a',
  tang: '#ffa04d',
  butter: '#ffd98a',
  cream: '#fff4e6',
  mint: '#5de0b5',
  sky: '#8fb8ff',
  ink: '#120a1a',
  wood: '#3a1f35',
  wood2: '#44243e',
} as const;

const P = PALETTE;
const SVG_NS = 'http://www.w3.org/2000/svg';
const FONT = "'Velmor Splash Display', 'Unbounded Variable', sans-serif";

export const WIDTH = 1600;
export const HORIZON = 446;
const MOON = { x: 1310, y: 130, r: 46 };

/** Cellar cut-out: the room's drawing (0..920 across, 184..760 down) scaled into it. */
const CELLAR = { x: 540, y: 470, w: 520 };
const ROOM_SCALE = CELLAR.w / 920;
const CELLAR_H = (760 - 184) * ROOM_SCALE;

/** The cable from the pole down through the soil into the cellar wall. */
const CABLE_TOP = { x: 408, y: 300 };
const CABLE_CURVE: readonly [number, number][] = [
  [408, HORIZON],
  [408, 590],
  [452, 712],
  [536, 742],
];
export const CABLE_PATH = `M${CABLE_TOP.x} ${CABLE_TOP.y} L${CABLE_CURVE[0][0]} ${CABLE_CURVE[0][1]} C${CABLE_CURVE.slice(1)
  .map(([x, y]) => `${x} ${y}`)
  .join(' ')}`;

const UNLIT_BULB = '#3a2a3a';
const BULB_COLOURS = [P.butter, P.coral, P.mint, P.tang, P.cream];

/** Deterministic scatter: the fractional part of sin(i * 127.1 + s * 311.7) * 43758.5453. */
export function rnd(i: number, s: number): number {
  const x = Math.sin(i * 127.1 + s * 311.7) * 43758.5453;
  return x - Math.floor(x);
}

/** Length of the cable path, measured here so that it needs no layout engine. */
export function cableLength(): number {
  const [[x0, y0], [x1, y1], [x2, y2], [x3, y3]] = CABLE_CURVE;
  let length = y0 - CABLE_TOP.y;
  let px = x0;
  let py = y0;
  const steps = 64;
  for (let k = 1; k <= steps; k++) {
    const t = k / steps;
    const u = 1 - t;
    const x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
    const y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
    length += Math.hypot(x - px, y - py);
    px = x;
    py = y;
  }
  return length;
}

type Attrs = Record<string, string | number>;

function add(parent: Element, tag: string, attrs: Attrs = {}, text?: string): SVGElement {
  const el = parent.ownerDocument.createElementNS(SVG_NS, tag) as SVGElement;
  for (const key of Object.keys(attrs)) el.setAttribute(key, String(attrs[key]));
  if (text !== undefined) el.textContent = text;
  parent.appendChild(el);
  return el;
}

const rect = (parent: Element, x: number, y: number, w: number, h: number, fill: string, extra: Attrs = {}) =>
  add(parent, 'rect', { x, y, width: w, height: h, fill, ...extra });

const circle = (parent: Element, cx: number, cy: number, r: number, fill: string, extra: Attrs = {}) =>
  add(parent, 'circle', { cx, cy, r, fill, ...extra });

const path = (parent: Element, d: string, attrs: Attrs) => add(parent, 'path', { d, ...attrs });

const label = (parent: Element, x: number, y: number, size: number, fill: string, text: string, extra: Attrs = {}) =>
  add(parent, 'text', { x, y, fill, 'font-size': size, 'font-family': FONT, 'font-weight': 800, ...extra }, text);

/** Elements that the intro animates. */
interface SceneParts {
  dark: SVGElement;
  glow: SVGElement;
  spill: SVGElement;
  bulbs: { el: SVGElement; colour: string }[];
  screen: SVGElement;
  people: SVGElement[];
  bubble: SVGElement;
  signal: SVGElement;
  signalLength: number;
}

function paintSky(svg: SVGSVGElement): void {
  const bands = ['#0c0817', '#100a1d', '#150c24', '#1b0f2b', '#221232', '#2a1539', '#341942'];
  bands.forEach((fill, k) => rect(svg, 0, 66 * k, WIDTH, 67, fill));

  for (let i = 0; i < 90; i++) {
    const x = rnd(i, 1) * WIDTH;
    const y = rnd(i, 2) * 360;
    if (Math.hypot(x - MOON.x, y - MOON.y) < 70) continue;
    circle(svg, x, y, 0.8 + rnd(i, 3) * 1.6, P.cream, { opacity: 0.25 + rnd(i, 4) * 0.6, class: 'bs-star' });
  }

  const sparkles: [number, number][] = [
    [250, 70],
    [660, 40],
    [1500, 250],
    [1040, 60],
  ];
  sparkles.forEach(([x, y], k) => {
    const s = 9;
    path(svg, `M${x} ${y - s}Q${x} ${y} ${x + s} ${y}Q${x} ${y} ${x} ${y + s}Q${x} ${y} ${x - s} ${y}Q${x} ${y} ${x} ${y - s}Z`, {
      fill: P.butter,
      opacity: 0.75 - 0.1 * k,
    });
  });

  const defs = add(svg, 'defs');
  const mask = add(defs, 'mask', { id: 'bs-moon-cut' });
  rect(mask, MOON.x - 60, MOON.y - 60, 120, 120, '#fff');
  circle(mask, 1332, 112, 42, '#000');
  circle(svg, MOON.x, MOON.y, MOON.r, P.cream, { mask: 'url(#bs-moon-cut)' });
}

function paintSkyline(svg: SVGSVGElement): void {
  const towers: [number, number, number][] = [
    [18, 70, 190],
    [96, 54, 250],
    [158, 80, 170],
    [246, 46, 300],
    [300, 66, 210],
    [374, 58, 150],
    [1460, 60, 180],
    [1528, 72, 230],
  ];
  towers.forEach(([x, w, h], t) => {
    const top = HORIZON - h;
    rect(svg, x, top, w, h, '#1a1130');
    for (let r = 0; r < 8; r++) {
      for (let c = 0; c < 6; c++) {
        const wx = x + 6 + c * 13;
        if (wx + 6 > x + w - 4) break;
        const lit = rnd(t * 97 + r * 13 + c, 7) > 0.72;
        rect(svg, wx, top + 12 + r * 16, 6, 8, lit ? '#4b4270' : '#231939');
      }
    }
    if (h > 240) {
      const ax = x + w / 2;
      path(svg, `M${ax} ${top}V${top - 34}`, { stroke: '#1a1130', 'stroke-width': 3 });
      circle(svg, ax, top - 36, 3, P.coral);
    }
  });
  path(svg, `M0 ${HORIZON}C200 418 380 432 560 440S1000 424 1200 438S1480 424 ${WIDTH} 436V${HORIZON}Z`, {
    fill: '#1a0f26',
  });
}

function paintStreet(svg: SVGSVGElement): void {
  // Telephone pole with its wires.
  rect(svg, 402, 226, 12, HORIZON - 226, '#2a1730');
  rect(svg, 376, 240, 64, 6, '#2a1730');
  rect(svg, 380, 232, 6, 8, P.sky, { opacity: 0.7 });
  rect(svg, 430, 232, 6, 8, P.sky, { opacity: 0.7 });
  const wire = { fill: 'none', stroke: '#0b0612', 'stroke-width': 1.5 };
  path(svg, 'M0 270Q190 300 383 236', wire);
  path(svg, 'M433 236Q490 262 548 252', wire);

  // Tree, fence and mailbox.
  rect(svg, 1192, 340, 16, HORIZON - 340, '#2a1630');
  circle(svg, 1200, 318, 44, '#2c1838');
  circle(svg, 1168, 340, 30, '#2c1838');
  circle(svg, 1234, 338, 32, '#2c1838');
  for (let x = 1100; x < WIDTH; x += 28) rect(svg, x, 410, 6, HORIZON - 410, '#2a1630');
  rect(svg, 1100, 420, WIDTH - 1100, 4, '#2a1630');
  rect(svg, 1100, 434, WIDTH - 1100, 4, '#2a1630');
  rect(svg, 478, 404, 6, HORIZON - 404, P.wood2);
  rect(svg, 464, 388, 36, 18, '#5a3a55', { rx: 8 });
  rect(svg, 500, 370, 4, 22, P.coral);
  rect(svg, 504, 370, 11, 8, P.coral);
}

function paintHouse(svg: SVGSVGElement): void {
  const { wood, wood2, ink, berry, cream } = P;
  rect(svg, 930, 150, 44, 80, '#2a1528');
  rect(svg, 924, 144, 56, 10, '#2a1528');
  path(svg, `M516 240L800 126L1084 240Z`, { fill: '#241226' });
  // Dish on the roof, turned towards the moon.
  path(svg, 'M1012 204L1014 214', { stroke: '#5a3a55', 'stroke-width': 3 });
  add(svg, 'ellipse', { cx: 1010, cy: 196, rx: 16, ry: 7, fill: '#5a3a55', transform: 'rotate(-35 1010 196)' });

  rect(svg, 540, 236, 520, HORIZON - 236, wood);
  for (let y = 236 + 22; y < HORIZON; y += 22) path(svg, `M540 ${y}H1060`, { stroke: wood2, 'stroke-width': 2 });

  circle(svg, 800, 190, 18, ink, { stroke: wood2, 'stroke-width': 4 });
  path(svg, 'M782 190H818M800 172V208', { stroke: wood2, 'stroke-width': 3 });

  for (const x of [600, 900]) {
    rect(svg, x, 290, 100, 80, '#1b0f1f', { stroke: '#241226', 'stroke-width': 5 });
    // Curtains drawn shut, with a few folds.
    rect(svg, x + 3, 293, 94, 74, berry, { opacity: 0.5 });
    path(svg, `M${x + 18} 293V367M${x + 34} 293V367M${x + 50} 293V367M${x + 66} 293V367M${x + 82} 293V367`, {
      stroke: ink,
      'stroke-width': 2,
      opacity: 0.35,
    });
    rect(svg, x - 6, 370, 112, 6, wood2);
  }
  const zs: [number, number, number, number][] = [
    [1012, 284, 16, 0.5],
    [1030, 258, 20, 0.65],
    [1052, 228, 25, 0.8],
  ];
  for (const [x, y, size, opacity] of zs) label(svg, x, y, size, cream, 'z', { opacity });

  rect(svg, 770, 350, 60, HORIZON - 350, wood2);
  circle(svg, 818, 400, 3, '#5a3a55');
  rect(svg, 756, 440, 88, 8, '#2a1528');
  rect(svg, 846, 350, 4, 10, '#2a1528');
  rect(svg, 843, 358, 10, 14, '#4a3a48', { rx: 3 });
}

function paintCellarWindow(svg: SVGSVGElement): Pick<SceneParts, 'glow' | 'spill'> {
  rect(svg, 628, 426, 84, 20, P.ink, { stroke: P.wood2, 'stroke-width': 3 });
  const glow = rect(svg, 628, 426, 84, 20, P.butter, { opacity: 0 });
  const spill = add(svg, 'ellipse', { cx: 670, cy: HORIZON + 2, rx: 90, ry: 7, fill: P.butter, opacity: 0 });
  return { glow, spill };
}

function soilTop(x: number, y0: number, a: number, seed: number): number {
  return y0 + a * Math.sin(x / 90 + seed) + (a / 2) * Math.sin(x / 37 + 2 * seed);
}

const SOIL: { y0: number; a: number; seed: number; fill: string; stone: string }[] = [
  { y0: 462, a: 3, seed: 1, fill: '#2d1828', stone: '#40263a' },
  { y0: 566, a: 10, seed: 2, fill: '#24121f', stone: '#34202f' },
  { y0: 716, a: 12, seed: 4, fill: '#1b0d18', stone: '#2a1826' },
];

function paintGround(svg: SVGSVGElement): void {
  rect(svg, 0, HORIZON, WIDTH, 16, '#1f3324');
  for (let i = 0; i < 70; i++) {
    const x = rnd(i, 9) * WIDTH;
    const h = 5 + rnd(i, 10) * 6;
    path(svg, `M${x - 4} ${HORIZON + 1}L${x - 1} ${HORIZON - h}L${x + 1} ${HORIZON - h * 0.6}L${x + 4} ${HORIZON + 1}Z`, {
      fill: '#2a4a33',
    });
  }
  for (const layer of SOIL) {
    let d = '';
    for (let x = 0; x <= WIDTH; x += 40) d += `${d ? 'L' : 'M'}${x} ${soilTop(x, layer.y0, layer.a, layer.seed).toFixed(1)}`;
    path(svg, `${d}L${WIDTH} 900L0 900Z`, { fill: layer.fill });
  }
  for (let i = 0; i < 46; i++) {
    const x = rnd(i, 11) * WIDTH;
    const y = 476 + rnd(i, 12) * 404;
    if (x < 480 && y > 700) continue; // the brand block sits here
    if (x > 510 && x < 1090 && y < 830) continue; // behind the cellar
    let colour = SOIL[0].stone;
    for (const layer of SOIL) if (y > soilTop(x, layer.y0, layer.a, layer.seed)) colour = layer.stone;
    const size = 5 + rnd(i, 13) * 12;
    const angle = (rnd(i, 14) * 2 - 1) * 20;
    add(svg, 'ellipse', {
      cx: x.toFixed(1),
      cy: y.toFixed(1),
      rx: size.toFixed(1),
      ry: (size * 0.62).toFixed(1),
      fill: colour,
      transform: `rotate(${angle.toFixed(1)} ${x.toFixed(1)} ${y.toFixed(1)})`,
    });
  }
  const roots = { fill: 'none', stroke: '#3a2232', 'stroke-width': 5, 'stroke-linecap': 'round' };
  path(svg, 'M1200 446C1190 480 1160 500 1130 530', roots);
  path(svg, 'M1200 446C1210 490 1250 510 1270 560', roots);
  path(svg, 'M1200 446C1200 490 1205 520 1198 580', roots);
  path(svg, 'M1310 804a20 20 0 1 1 40 0a16 16 0 1 1 -32 0a12 12 0 1 1 24 0a8 8 0 1 1 -16 0', {
    fill: 'none',
    stroke: '#5a4056',
    'stroke-width': 3,
  });
}

function paintPerson(room: Element, x: number, y: number, shirt: string): SVGElement {
  const person = add(room, 'g');
  rect(person, x - 22, y + 20, 44, 56, shirt, { rx: 16 });
  circle(person, x, y, 17, '#f2c9a8');
  return person;
}

function paintRoom(room: Element): Pick<SceneParts, 'bulbs' | 'screen' | 'people' | 'bubble'> {
  const { plum, wood, wood2, coral, mint, butter, tang, ink, cream, berry, sky } = P;
  rect(room, 0, 184, 920, 576, plum);
  rect(room, 0, 600, 920, 60, '#2b1436');
  rect(room, 0, 660, 920, 100, wood);
  for (let y = 690; y < 760; y += 30) path(room, `M0 ${y}H920`, { stroke: wood2, 'stroke-width': 2 });

  // String of bulbs on a sagging wire; x runs linearly along this curve.
  path(room, 'M0 214Q460 290 920 214', { fill: 'none', stroke: ink, 'stroke-width': 2 });
  const bulbs: SceneParts['bulbs'] = [];
  for (let x = 20, k = 0; x < 920; x += 40, k++) {
    const t = x / 920;
    const y = (1 - t) * (1 - t) * 214 + 2 * t * (1 - t) * 290 + t * t * 214;
    rect(room, x - 2, y, 4, 6, ink);
    const colour = BULB_COLOURS[k % BULB_COLOURS.length];
    bulbs.push({ el: circle(room, x, y + 12, 7, colour), colour });
  }

  // Posters.
  rect(room, 70, 270, 130, 170, coral, { rx: 4 });
  label(room, 135, 345, 40, ink, 'VEL', { 'text-anchor': 'middle' });
  label(room, 135, 400, 40, ink, 'MOR', { 'text-anchor': 'middle' });
  rect(room, 230, 290, 100, 120, mint, { rx: 4 });
  path(room, 'M258 360L262 322L276 340H284L298 322L302 360Q280 384 258 360Z', { fill: ink });
  circle(room, 272, 352, 3, mint);
  circle(room, 288, 352, 3, mint);
  rect(room, 360, 280, 110, 90, butter, { rx: 4 });
  rect(room, 378, 308, 74, 36, ink, { rx: 16 });
  path(room, 'M392 326H404M398 320V332', { stroke: butter, 'stroke-width': 3 });
  circle(room, 428, 322, 3.5, coral);
  circle(room, 438, 330, 3.5, mint);

  // Fridge under the stairs, then the stairs with a cat on them.
  rect(room, 830, 520, 70, 140, sky, { opacity: 0.55, rx: 6 });
  path(room, 'M836 566H894', { stroke: ink, 'stroke-width': 2 });
  const rise = (660 - 250) / 13;
  let steps = 'M640 660';
  for (let k = 0; k < 13; k++) steps += `V${660 - (k + 1) * rise}H${640 + (k + 1) * 20}`;
  steps += 'H920V290L660 660Z';
  path(room, steps, { fill: wood2 });
  const cx = 790;
  const cy = 660 - 8 * rise;
  add(room, 'ellipse', { cx, cy: cy - 14, rx: 14, ry: 14, fill: '#1c0f22' });
  path(room, `M${cx - 10} ${cy - 40}L${cx - 8} ${cy - 52}L${cx - 1} ${cy - 44}L${cx + 6} ${cy - 52}L${cx + 9} ${cy - 40}Z`, {
    fill: '#1c0f22',
  });
  circle(room, cx, cy - 36, 10, '#1c0f22');
  circle(room, cx - 4, cy - 37, 1.8, mint);
  circle(room, cx + 4, cy - 37, 1.8, mint);
  path(room, `M${cx + 12} ${cy - 6}Q${cx + 30} ${cy - 4} ${cx + 26} ${cy - 26}`, {
    fill: 'none',
    stroke: '#1c0f22',
    'stroke-width': 4,
    'stroke-linecap': 'round',
  });

  // Lamp with its flat cone of light.
  path(room, 'M22 470L58 470L120 660L-40 660Z', { fill: butter, opacity: 0.12 });
  path(room, 'M40 660V470', { stroke: ink, 'stroke-width': 4 });
  path(room, 'M18 470L62 470L52 446L28 446Z', { fill: tang });

  // Desk with a screen showing a game, and a speaker.
  rect(room, 440, 560, 180, 10, wood2);
  rect(room, 450, 570, 8, 90, wood2);
  rect(room, 602, 570, 8, 90, wood2);
  rect(room, 520, 544, 10, 16, ink);
  rect(room, 470, 470, 110, 74, '#1a1020', { rx: 4 });
  const screen = add(room, 'g');
  rect(screen, 476, 476, 98, 62, '#1d2a4a');
  rect(screen, 476, 522, 98, 16, mint, { opacity: 0.8 });
  rect(screen, 500, 506, 12, 16, coral);
  circle(screen, 540, 500, 5, butter);
  rect(room, 592, 500, 22, 60, '#24142a', { rx: 3 });
  circle(room, 603, 516, 5, ink);
  circle(room, 603, 540, 7, ink);

  // Rug and couch with three people: one with a gamepad, one on a headset, one laughing.
  add(room, 'ellipse', { cx: 290, cy: 712, rx: 200, ry: 26, fill: berry });
  rect(room, 150, 560, 290, 60, '#5a2247', { rx: 14 });
  const people = [
    paintPerson(room, 215, 545, mint),
    paintPerson(room, 295, 545, sky),
    paintPerson(room, 375, 545, tang),
  ];
  rect(people[0], 201, 595, 28, 12, ink, { rx: 5 });
  path(people[1], 'M279 545A16 16 0 0 1 311 545', { fill: 'none', stroke: ink, 'stroke-width': 4 });
  path(people[1], 'M280 548Q282 560 292 560', { fill: 'none', stroke: ink, 'stroke-width': 2.5 });
  path(people[2], 'M367 548A8 8 0 0 0 383 548Z', { fill: ink });
  path(people[2], 'M367 540Q370 536 373 540M377 540Q380 536 383 540', { fill: 'none', stroke: ink, 'stroke-width': 2 });
  rect(room, 140, 610, 310, 44, '#6a2a54', { rx: 10 });
  rect(room, 128, 585, 34, 75, '#5a2247', { rx: 10 });
  rect(room, 428, 585, 34, 75, '#5a2247', { rx: 10 });

  const bubble = add(room, 'g', { style: 'transform-box: fill-box; transform-origin: center' });
  rect(bubble, 300, 452, 64, 38, cream, { rx: 12 });
  path(bubble, 'M316 488L310 502L328 489Z', { fill: cream });
  label(bubble, 332, 479, 22, ink, 'gg', { 'text-anchor': 'middle' });

  // Beanbag with a fourth person and a handheld console.
  add(room, 'ellipse', { cx: 730, cy: 700, rx: 62, ry: 34, fill: '#2f7a66' });
  rect(room, 708, 648, 44, 46, coral, { rx: 16 });
  circle(room, 730, 632, 16, '#f2c9a8');
  rect(room, 712, 664, 36, 16, ink, { rx: 4 });
  rect(room, 722, 667, 16, 10, mint);

  return { bulbs, screen, people, bubble };
}

function paintCellar(svg: SVGSVGElement): Pick<SceneParts, 'dark' | 'bulbs' | 'screen' | 'people' | 'bubble'> {
  const defs = add(svg, 'defs');
  const clip = add(defs, 'clipPath', { id: 'bs-cellar-clip' });
  rect(clip, CELLAR.x, CELLAR.y, CELLAR.w, CELLAR_H, '#000');
  rect(svg, CELLAR.x - 8, CELLAR.y - 8, CELLAR.w + 16, CELLAR_H + 16, '#0c0610');
  const clipped = add(svg, 'g', { 'clip-path': 'url(#bs-cellar-clip)' });
  const room = add(clipped, 'g', {
    transform: `translate(${CELLAR.x} ${CELLAR.y}) scale(${ROOM_SCALE}) translate(0 -184)`,
  });
  const parts = paintRoom(room);
  // The lights are off until the signal arrives.
  const dark = rect(svg, CELLAR.x, CELLAR.y, CELLAR.w, CELLAR_H, '#07040d', { opacity: 0 });
  rect(svg, CELLAR.x - 4, CELLAR.y - 4, CELLAR.w + 8, CELLAR_H + 8, 'none', { stroke: P.wood2, 'stroke-width': 6 });
  return { ...parts, dark };
}

function paintCable(svg: SVGSVGElement): void {
  path(svg, CABLE_PATH, { fill: 'none', stroke: '#0a0510', 'stroke-width': 10, 'stroke-linecap': 'round' });
  path(svg, CABLE_PATH, { fill: 'none', stroke: '#c33a4a', 'stroke-width': 4, 'stroke-linecap': 'round' });
}

/** The loading indicator: one short bright segment travelling down the cable. */
function paintSignal(svg: SVGSVGElement): Pick<SceneParts, 'signal' | 'signalLength'> {
  const signalLength = cableLength();
  const signal = path(svg, CABLE_PATH, {
    fill: 'none',
    stroke: P.butter,
    'stroke-width': 6,
    'stroke-linecap': 'round',
    'stroke-dasharray': `44 ${(signalLength + 60).toFixed(1)}`,
    // The frozen position when nothing can animate.
    'stroke-dashoffset': (-0.6 * signalLength).toFixed(1),
    class: 'bs-signal',
  });
  return { signal, signalLength };
}

/** Paints every layer in order, lit. The intro animations hold the unlit state until they start. */
function paintLayers(svg: SVGSVGElement): SceneParts {
  paintSky(svg);
  paintSkyline(svg);
  paintStreet(svg);
  paintHouse(svg);
  const cellarWindow = paintCellarWindow(svg);
  paintGround(svg);
  paintCable(svg);
  const cellar = paintCellar(svg);
  const signal = paintSignal(svg);
  cellarWindow.glow.setAttribute('opacity', '1');
  cellarWindow.spill.setAttribute('opacity', '0.22');
  return { ...cellarWindow, ...cellar, ...signal };
}

function playIntro(parts: SceneParts, land: number): void {
  const step = (el: Element, keyframes: Keyframe[], delay: number, duration: number, easing = 'linear') =>
    el.animate(keyframes, { delay, duration, easing, fill: 'both' });
  step(parts.dark, [{ opacity: 0.86 }, { opacity: 0 }], land, 420, 'ease-out');
  step(parts.glow, [{ opacity: 0 }, { opacity: 1 }], land + 100, 280);
  step(parts.spill, [{ opacity: 0 }, { opacity: 0.22 }], land + 140, 450);
  parts.bulbs.forEach(({ el, colour }, k) => step(el, [{ fill: UNLIT_BULB }, { fill: colour }], land + 60 + 38 * k, 110));
  step(
    parts.screen,
    [{ opacity: 0 }, { opacity: 1, offset: 0.3 }, { opacity: 0.3, offset: 0.5 }, { opacity: 1 }],
    land + 300,
    480,
  );
  parts.people.forEach((person, k) =>
    person.animate(
      [{ transform: 'translateY(0)' }, { transform: 'translateY(-6px)' }, { transform: 'translateY(0)' }],
      { delay: land + 350 + 150 * k, duration: 600, iterations: 2, easing: 'ease-in-out' },
    ),
  );
  step(
    parts.bubble,
    [{ transform: 'scale(0)' }, { transform: 'scale(1.08)', offset: 0.7 }, { transform: 'scale(1)' }],
    land + 800,
    420,
    'cubic-bezier(.2,.9,.3,1.2)',
  );
}

export interface PaintOptions {
  /** False when the user asks for reduced motion. */
  animate: boolean;
  /** True on a cold start: the room starts dark and the lights come on when the signal lands. */
  intro: boolean;
  land: number;
}

export function paintScene(svg: SVGSVGElement, options: PaintOptions): void {
  const parts = paintLayers(svg);
  const canAnimate = options.animate && typeof parts.signal.animate === 'function';
  if (!canAnimate) return; // static, lit, the signal frozen
  parts.signal.animate([{ strokeDashoffset: 44 }, { strokeDashoffset: -parts.signalLength }], {
    duration: 900,
    iterations: Infinity,
    easing: 'cubic-bezier(.45,0,.3,1)',
  });
  if (options.intro) playIntro(parts, options.land);
}
