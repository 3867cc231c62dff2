// The design tokens: the base set on the root element, the two alias layers
// that older components and the utility names read, and the named palettes.
// Written as CSS declarations so they read like the stylesheet they become;
// tools/tokensCss.ts turns them into the tokens stylesheet at build time
// (resolving every derived colour per palette) and themeTokens.ts reads the
// same tables at run time for custom themes.
//
// Pure data and parsing: no DOM, runs in Node and in the page.

export type Declarations = ReadonlyArray<readonly [name: string, value: string]>;

/** Parses "--name: value;" lines into ordered pairs. Values hold no semicolons. */
export function declarations(text: string): Declarations {
  return text
    .split(';')
    .map((part) => part.trim())
    .filter(Boolean)
    .map((part) => {
      const colon = part.indexOf(':');
      if (colon < 0) throw new Error(`Bad token declaration: ${part}`);
      return [part.slice(0, colon).trim(), part.slice(colon + 1).trim()] as const;
    });
}

/** The base palette ("Charcoal"): the values without a palette attribute. */
export const BASE_TOKENS = declarations(`
  --bg-rail: #18181c;
  --bg-side: #222226;
  --bg-side-alt: #1d1d21;
  --bg-chat: #2a2a2e;
  --bg-input: #39393d;
  --bg-float: #414145;
  --bg-members: var(--bg-side);
  --banner-bg: var(--bg-side-alt);
  --bg-plate: color-mix(in srgb, var(--bg-chat), var(--text-normal) 6%);
  --bg-plate-hi: color-mix(in srgb, var(--bg-chat), var(--text-normal) 10%);
  --bg-plate-top: color-mix(in srgb, var(--bg-chat), var(--text-normal) 14%);
  --bg-mod-faint: rgba(255,255,255,.035);
  --bg-mod-hover: rgba(255,255,255,.06);
  --bg-mod-sel: rgba(255,255,255,.09);
  --bg-mod-press: rgba(255,255,255,.12);
  --bg-strip: var(--bg-side);
  --me-bg: var(--bg-chat);
  --tile-empty: #2f3037;
  --code-bg: var(--bg-rail);
  --sel-surface: var(--bg-mod-sel);
  --row-hover: var(--bg-mod-faint);
  --surface-chip: var(--bg-mod-sel);
  --plate-mix: 0%;
  --plate-base: var(--sel-surface);
  --text-normal: #f4f6fb;
  --text-muted: #a8abb5;
  --text-faint: #9c9fa8;
  --text-faint-plate: color-mix(in srgb, var(--text-faint), var(--text-normal) 25%);
  --text-body: #e7eaf0;
  --text-link: #4aa3ff;
  --header-1: #ffffff;
  --header-2: #cccfd7;
  --name-none: #dcdee2;
  --name-weight: 560;
  --body-lh: 22px;
  --ch-idle: #83868f;
  --rx-ink: #b4b8c1;
  --mention-time: #a6a9b2;
  --int-normal: #a6a9b1;
  --int-hover: #dcdde1;
  --int-active: #ffffff;
  --int-muted: #55585e;
  --composer-ico: #a3a6ad;
  --rail-ink: var(--int-hover);
  --toggle-ink: var(--header-1);
  --toggle-ink-h: var(--header-1);
  --toggle-bg: var(--bg-mod-sel);
  --toggle-bg-h: var(--bg-mod-press);
  --scroll-thumb: #6b6c75;
  --scroll-thumb-h: #8b8d97;
  --scroll-track: transparent;
  --tip-bg: var(--bg-float);
  --tip-ink: #f3f4f5;
  --em-chroma: 1;
  --amber: #d63f45;
  --amber-hi: #e25359;
  --amber-lo: #bd343a;
  --amber-tint: rgba(214,63,69,.08);
  --amber-tint-solid: rgba(214,63,69,.2);
  --amber-tint-solid-h: rgba(214,63,69,.28);
  --amber-tint-2: rgba(214,63,69,.15);
  --amber-ink: #ffffff;
  --accent-mark: var(--amber);
  --accent-ink: #f08a8c;
  --focus-ring: var(--amber);
  --send-fill: var(--amber);
  --send-fill-h: var(--amber-hi);
  --send-ink: #ffffff;
  --unread: var(--amber);
  --unread-ink: #ffffff;
  --new-rule: var(--amber);
  --mention-bg: color-mix(in srgb, var(--amber) 9%, var(--bg-chat));
  --mention-bg-h: color-mix(in srgb, var(--amber) 12%, var(--bg-chat));
  --banner-mark: var(--accent-mark);
  --chip-link-bg: rgba(74,163,255,.14);
  --chip-link-ink: #9ecbff;
  --chip-link-bg-h: rgba(74,163,255,.26);
  --chip-link-ink-h: #c7e0ff;
  --online: #3fa96a;
  --idle: #c9932f;
  --dnd: #d95a5c;
  --offline: #80848e;
  --danger: #d95a5c;
  --success: var(--online);
  --warning: var(--idle);
  --info: #8ab9e6;
  --info-tint: color-mix(in srgb, var(--info) 14%, transparent);
  --online-ink: color-mix(in srgb, var(--online), var(--text-normal) 30%);
  --idle-ink: color-mix(in srgb, var(--idle), var(--text-normal) 30%);
  --dnd-ink: color-mix(in srgb, var(--dnd), var(--text-normal) 40%);
  --danger-fill: #c4433f;
  --danger-fill-h: #cb4642;
  --danger-fill-lo: #a93531;
  --danger-ink: #ffffff;
  --success-fill: #2a7047;
  --success-fill-h: #2f7d4f;
  --success-fill-lo: #26663f;
  --counter-over: #e8797b;
  --scrim: rgba(0,0,0,.6);
  --scrim-media: rgba(0,0,0,.88);
  --border: rgba(255,255,255,.06);
  --border-strong: rgba(255,255,255,.1);
  --spine: #6b6c75;
  --rim: transparent;
  --card-edge: transparent;
  --elev-low: 0 0 0 0 transparent;
  --elev-high: 0 0 0 0 transparent;
  --shadow-strong: transparent;
  --shadow-soft: transparent;
  --well-rim: transparent;
  --well-rim-focus: transparent;
  --input-rim: transparent;
  --float-rim: transparent;
  --composer-rim: var(--well-rim);
  --chip-rim: var(--well-rim);
  --avatar-ring: transparent;
  --avatar-veil: none;
  --banner-scrim: transparent;
  --role-owner: #e49ae8;
  --role-admin: #ff9083;
  --role-vet: #3bcfd0;
  --role-staff: #54bbfe;
  --role-og: #70d081;
  --role-l10: #f6964e;
  --role-l5: #a9a6f5;
  --role-none: var(--header-2);
  --ease: cubic-bezier(.4,0,.2,1);
  --ease-out: cubic-bezier(.16,1,.3,1);
  --transition-fast: .1s var(--ease);
  --transition-base: .2s var(--ease);
  --transition-slow: .3s var(--ease);
  --t-display: 32px;
  --t-display-lh: 40px;
  --t-title: 18px;
  --t-title-lh: 24px;
  --t-body: 16px;
  --t-body-lh: 22px;
  --t-row-lh: 20px;
  --t-sub: 14px;
  --t-sub-lh: 18px;
  --t-meta: 12px;
  --t-meta-lh: 16px;
  --t-micro: 11px;
  --t-micro-lh: 16px;
  --font-family: "Geologica Variable","Geologica","Segoe UI",system-ui,-apple-system,sans-serif;
  --font-display: "Unbounded Variable","Unbounded","Geologica Variable","Segoe UI",sans-serif;
  --font-family-mono: "Cascadia Mono",Consolas,"Courier New",monospace;
  --font: var(--font-family);
  --display: var(--font-display);
  --mono: var(--font-family-mono);
  --w-body: 350;
  --w-row: 460;
  --w-name: 560;
  --w-strong: 640;
  --font-size-xs: .75rem;
  --font-size-sm: .875rem;
  --font-size-base: 1rem;
  --font-size-lg: 1.125rem;
  --font-size-xl: 1.25rem;
  --font-size-2xl: 1.5rem;
  --font-weight-normal: 400;
  --font-weight-medium: 500;
  --font-weight-semibold: 600;
  --font-weight-bold: 700;
  --line-height-tight: 1.25;
  --line-height-base: 1.4;
  --line-height-chat: var(--body-lh);
  --line-height-relaxed: 1.75;
  --spacing-sidebar: 240px;
  --spacing-header: 3rem;
  --spacing-1: .25rem;
  --spacing-2: .5rem;
  --spacing-3: .75rem;
  --spacing-4: 1rem;
  --spacing-6: 1.5rem;
  --spacing-8: 2rem;
  --radius-sm: 4px;
  --radius-md: 8px;
  --radius-lg: 12px;
  --radius-xl: 16px;
  --radius-full: 9999px;
  --shadow-sm: 0 1px 3px var(--shadow-soft);
  --shadow-md: 0 4px 12px var(--shadow-soft);
  --shadow-lg: 0 8px 24px var(--shadow-strong);
  --shadow-xl: 0 16px 40px var(--shadow-strong);
  --z-base: 0;
  --z-dropdown: 100;
  --z-sticky: 200;
  --z-overlay: 300;
  --z-modal: 400;
  --z-popover: 500;
  --z-tooltip: 600;
  --z-toast: 700;
  --z-max: 9999;
  --z-hover-card: 10001;
`);

/** First alias layer: older components and the colour utility names. */
export const ALIAS_TOKENS = declarations(`
  --color-accent: var(--amber);
  --color-accent-hover: var(--amber-hi);
  --color-accent-muted: var(--amber-tint);
  --color-accent-foreground: var(--amber-ink);
  --color-bg-base: var(--bg-chat);
  --color-bg-card: var(--bg-float);
  --color-bg-elevated: var(--bg-float);
  --color-bg-modal: var(--bg-float);
  --color-bg-sidebar: var(--bg-side);
  --color-bg-header: var(--bg-side-alt);
  --color-bg-input: var(--bg-input);
  --color-bg-hover: var(--bg-mod-hover);
  --color-text-primary: var(--text-normal);
  --color-text-secondary: var(--text-muted);
  --color-text-muted: var(--text-faint);
  --color-text-link: var(--text-link);
  --color-border: var(--border);
  --color-border-subtle: var(--border);
  --color-border-strong: var(--border-strong);
  --color-online: var(--online);
  --color-idle: var(--idle);
  --color-dnd: var(--dnd);
  --color-offline: var(--offline);
  --color-danger: var(--danger);
  --color-success: var(--success);
  --color-warning: var(--warning);
  --color-info: var(--text-link);
  --color-danger-hover: color-mix(in oklab, var(--danger), black 18%);
  --color-danger-muted: color-mix(in oklab, var(--danger) 15%, transparent);
  --color-success-muted: color-mix(in oklab, var(--success) 15%, transparent);
  --color-warning-muted: color-mix(in oklab, var(--warning) 15%, transparent);
  --color-info-muted: color-mix(in oklab, var(--text-link) 15%, transparent);
  --color-toggle-thumb: #ffffff;
  --color-input-border: var(--input-rim);
  --color-input-border-focus: var(--focus-ring);
  --color-scrollbar-thumb: var(--scroll-thumb);
  --color-scrollbar-thumb-hover: var(--scroll-thumb-h);
  --color-overlay-subtle: var(--bg-mod-faint);
  --color-overlay-light: var(--bg-mod-hover);
  --color-overlay-medium: var(--bg-mod-sel);
`);
/**
 * Second alias layer: "--theme-X" follows "--color-X" ("--theme-color-S"
 * follows "--color-S"), except the few that follow a base token of their own name.
 */
const THEME_ALIAS_NAMES = [
  'accent', 'accent-hover', 'accent-muted', 'bg-base', 'bg-card', 'bg-elevated', 'bg-sidebar', 'bg-header',
  'bg-input', 'bg-modal', 'bg-hover', 'text-primary', 'text-secondary', 'text-muted', 'text-link', 'border',
  'border-subtle', 'border-strong', 'scrollbar-thumb', 'scrollbar-thumb-hover', 'color-online', 'color-idle',
  'color-dnd', 'color-offline', 'color-danger', 'color-success', 'color-warning', 'color-info', 'shadow-lg',
  'radius-lg', 'font-family', 'font-family-mono', 'font-size-xs', 'font-size-sm', 'font-size-base',
  'font-size-lg', 'font-size-xl', 'font-size-2xl',
];
const THEME_ALIAS_TO_BASE = /^(shadow-lg|radius-lg|font-family|font-family-mono|font-size-.*)$/;

export const THEME_ALIAS_TOKENS: Declarations = THEME_ALIAS_NAMES.map((name) => {
  const target = THEME_ALIAS_TO_BASE.test(name) ? `--${name}` : name.startsWith('color-') ? `--${name}` : `--color-${name}`;
  return [`--theme-${name}`, `var(${target})`] as const;
});

/**
 * Mixes that the shared controls need. The desktop engine cannot mix colours
 * of custom properties in a stylesheet, so they are tokens like the others
 * and get resolved per palette and per custom theme.
 */
export const CONTROL_TOKENS = declarations(`
  --field-hover: color-mix(in srgb, var(--bg-input), var(--text-normal) 3%);
  --field-error: color-mix(in srgb, var(--danger) 18%, var(--bg-input));
  --field-error-focus: color-mix(in srgb, var(--danger) 22%, var(--bg-plate-hi));
  --field-success: color-mix(in srgb, var(--success) 10%, var(--bg-input));
  --field-success-focus: color-mix(in srgb, var(--success) 14%, var(--bg-plate-hi));
  --float-highlight: color-mix(in srgb, var(--bg-float), var(--text-normal) 7%);
  --modal-btn-h: color-mix(in srgb, var(--bg-plate-top), var(--text-normal) 7%);
  --rail-tile: color-mix(in srgb, var(--tile-empty), var(--rail-ink) 12%);
  --auth-selection: color-mix(in srgb, var(--info) 30%, transparent);
  --hm-chat-tint: color-mix(in srgb, var(--bg-chat), var(--online) 6%);
  --hm-side-tint: color-mix(in srgb, var(--bg-side), var(--online) 6%);
`);

/** Palettes that override more than the surfaces. */
export const VELMOR_TOKENS = declarations(`
  --bg-rail: #0b0c0f;
  --bg-side: #13151a;
  --bg-side-alt: #111318;
  --bg-members: #13151a;
  --bg-chat: #0f1114;
  --bg-input: #1a1d23;
  --bg-float: #1f232a;
  --bg-plate: #1a1d23;
  --bg-plate-hi: #21252c;
  --bg-plate-top: #282c34;
  --banner-bg: #13151a;
  --bg-mod-faint: rgba(255,255,255,.022);
  --bg-mod-hover: rgba(255,255,255,.04);
  --bg-mod-sel: rgba(255,255,255,.06);
  --bg-mod-press: rgba(255,255,255,.08);
  --text-normal: #e4e6eb;
  --text-body: #c6c9d0;
  --text-muted: #959ba6;
  --text-faint: #7e848f;
  --text-faint-plate: #8a909b;
  --header-1: #e4e6eb;
  --header-2: #c6c9d0;
  --name-none: #e4e6eb;
  --ch-idle: #959ba6;
  --rx-ink: #959ba6;
  --mention-time: #7e848f;
  --text-link: #8ab9e6;
  --int-normal: #959ba6;
  --int-hover: #e4e6eb;
  --int-active: #e4e6eb;
  --int-muted: #5a606b;
  --composer-ico: #959ba6;
  --online: #3cc47f;
  --idle: #e0ad45;
  --dnd: #e2666a;
  --offline: #5a606b;
  --online-ink: var(--online);
  --idle-ink: var(--idle);
  --dnd-ink: var(--dnd);
  --border: rgba(255,255,255,.06);
  --border-strong: rgba(255,255,255,.09);
  --spine: rgba(255,255,255,.14);
  --scroll-thumb: #2a2e36;
  --scroll-thumb-h: #3a3f48;
  --sel-surface: var(--bg-plate);
  --row-hover: rgba(255,255,255,.025);
  --surface-chip: var(--bg-plate-hi);
  --toggle-bg: var(--bg-plate-hi);
  --toggle-bg-h: #282c34;
  --me-bg: var(--bg-plate);
  --tile-empty: var(--bg-plate);
  --tip-bg: var(--bg-float);
  --tip-ink: #e4e6eb;
  --code-bg: var(--bg-plate);
  --chip-link-bg: var(--info-tint);
  --chip-link-ink: var(--info);
  --chip-link-bg-h: color-mix(in srgb, var(--info) 24%, transparent);
  --chip-link-ink-h: #b3d2f0;
  --role-owner: oklch(.8 .09 300);
  --role-admin: oklch(.78 .1 24);
  --role-vet: oklch(.81 .08 186);
  --role-staff: oklch(.81 .08 238);
  --role-og: oklch(.82 .1 152);
  --role-l10: oklch(.8 .09 60);
  --role-l5: oklch(.79 .08 275);
`);

export const LIGHT_TOKENS = declarations(`
  --bg-rail: #1f2126;
  --bg-side: #f3f4f7;
  --bg-side-alt: #eceef2;
  --bg-members: #f3f4f7;
  --bg-input: #e9ecf1;
  --bg-chat: #ffffff;
  --bg-float: #eef1f7;
  --banner-bg: var(--bg-side-alt);
  --bg-plate: #e9ecf1;
  --bg-plate-hi: #e1e5eb;
  --bg-plate-top: #d8dde4;
  --text-faint-plate: #50545c;
  --bg-mod-faint: rgba(20,25,40,.028);
  --bg-mod-hover: rgba(20,25,40,.045);
  --bg-mod-sel: rgba(20,25,40,.075);
  --bg-mod-press: rgba(20,25,40,.11);
  --text-normal: #1b1d21;
  --text-muted: #545860;
  --text-faint: #62666e;
  --ch-idle: #73787f;
  --rx-ink: var(--text-muted);
  --mention-time: var(--text-faint);
  --text-link: #0b52a8;
  --header-1: #1b1d21;
  --header-2: #454951;
  --name-none: var(--header-2);
  --text-body: #34383f;
  --name-weight: 600;
  --body-lh: 24px;
  --int-normal: #545860;
  --int-hover: #2b2e34;
  --int-active: #1b1d21;
  --int-muted: #a1a6b0;
  --amber: #c7343b;
  --amber-hi: #a8222a;
  --amber-lo: #911c23;
  --amber-ink: #ffffff;
  --amber-tint: #fbe6e7;
  --amber-tint-solid: #f7d6d8;
  --amber-tint-solid-h: #f3c7ca;
  --amber-tint-2: #f7d6d8;
  --accent-mark: #c7343b;
  --accent-ink: #b3262e;
  --info: #1d5b9c;
  --online: #1a7f37;
  --idle: #9a6700;
  --dnd: #c0342f;
  --offline: #868b95;
  --danger: #c0342f;
  --online-ink: #166f30;
  --idle-ink: #845800;
  --dnd-ink: var(--dnd);
  --danger-fill: #c0342f;
  --danger-fill-h: #a32a25;
  --danger-fill-lo: #8c231f;
  --danger-ink: #ffffff;
  --success-fill: #1a7f37;
  --success-fill-h: #146b2c;
  --success-fill-lo: #0f5a24;
  --border: #d2d5da;
  --border-strong: #c1c5cc;
  --spine: #8a92a1;
  --rim: transparent;
  --card-edge: transparent;
  --elev-low: 0 0 0 0 transparent;
  --elev-high: 0 0 0 0 transparent;
  --shadow-strong: transparent;
  --shadow-soft: transparent;
  --well-rim: transparent;
  --well-rim-focus: transparent;
  --input-rim: transparent;
  --float-rim: transparent;
  --composer-rim: var(--input-rim);
  --composer-ico: var(--int-normal);
  --focus-ring: var(--accent-mark);
  --send-fill: var(--accent-ink);
  --send-fill-h: var(--amber-lo);
  --send-ink: #ffffff;
  --counter-over: #c0342f;
  --toggle-ink: var(--int-active);
  --toggle-ink-h: var(--int-active);
  --toggle-bg: var(--sel-surface);
  --toggle-bg-h: var(--border-strong);
  --surface-chip: #dbe1ec;
  --chip-rim: transparent;
  --code-bg: var(--surface-chip);
  --sel-surface: #d0d4db;
  --row-hover: #f2f4f8;
  --scroll-thumb: #8a92a1;
  --scroll-thumb-h: #6e7686;
  --scroll-track: rgba(20,25,40,.045);
  --mention-bg: color-mix(in srgb, var(--amber) 7%, var(--bg-chat));
  --mention-bg-h: color-mix(in srgb, var(--amber) 11%, var(--bg-chat));
  --me-bg: var(--bg-side-alt);
  --banner-scrim: var(--banner-bg);
  --banner-mark: var(--accent-ink);
  --new-rule: var(--accent-mark);
  --tip-bg: #16181d;
  --tip-ink: #ffffff;
  --tile-empty: #2f3138;
  --rail-ink: #dbdee3;
  --bg-strip: color-mix(in srgb, var(--bg-rail), var(--rail-ink) 5%);
  --em-chroma: .6;
  --avatar-ring: rgba(20,22,26,.18);
  --chip-link-bg: rgba(11,82,168,.1);
  --chip-link-ink: var(--text-link);
  --chip-link-bg-h: rgba(11,82,168,.18);
  --chip-link-ink-h: var(--text-link);
  --role-owner: #6f3374;
  --role-admin: #7d3329;
  --role-vet: #00525c;
  --role-staff: #1b4c80;
  --role-og: #205231;
  --role-l10: #69411c;
  --role-l5: #4c4083;
  --role-none: #454951;
`);
/** The other dark palettes: the six surfaces, then their few other overrides. */
const SURFACES = ['--bg-rail', '--bg-side', '--bg-side-alt', '--bg-chat', '--bg-input', '--bg-float'] as const;

function surfacePalette(surfaces: readonly string[], extra = ''): Declarations {
  return [...SURFACES.map((name, i) => [name, surfaces[i]] as const), ...declarations(extra)];
}

const SURFACE_PALETTES: Record<string, Declarations> = {
  dark: surfacePalette(['#18181c', '#222226', '#1d1d21', '#333337', '#39393d', '#414145'], '--banner-bg: var(--bg-side-alt); --tile-empty: #2f3037; --text-muted: #b4b7c0'),
  dim: surfacePalette(['#0e0e10', '#141416', '#161618', '#1a1a1c', '#212124', '#28282b'], '--border: rgba(255,255,255,.055); --border-strong: rgba(255,255,255,.1)'),
  tokyo: surfacePalette(['#101016', '#16161e', '#13131a', '#1a1b26', '#232433', '#292e42'], '--banner-bg: #16161e; --border-strong: rgba(255,255,255,.11)'),
  mocha: surfacePalette(['#11111b', '#181825', '#09090d', '#1e1e2e', '#313244', '#45475a'], '--border-strong: rgba(255,255,255,.11)'),
  dracula: surfacePalette(['#191a22', '#21222c', '#1d1f27', '#282a36', '#44475a', '#353747'], '--text-faint: #c3c5d4; --text-muted: #cdcfdd; --border-strong: rgba(255,255,255,.11)'),
  nord: surfacePalette(['#242830', '#2b3038', '#1a1e25', '#2e3440', '#3b4252', '#434c5e'], '--text-faint: #b6bdcc; --text-muted: #c2c8d6; --border-strong: rgba(255,255,255,.11)'),
  ghdark: surfacePalette(['#010409', '#010409', '#07090d', '#0d1117', '#161b22', '#21262d'], '--border-strong: rgba(255,255,255,.11)'),
  onedark: surfacePalette(['#191b20', '#20242a', '#1d2026', '#282c34', '#2d323b', '#353a44'], '--border-strong: rgba(255,255,255,.11)'),
  gruvbox: surfacePalette(['#191919', '#1d2021', '#1f1f1f', '#282828', '#3c3836', '#504945'], '--border-strong: rgba(255,255,255,.11)'),
  solarized: surfacePalette(['#042129', '#002b36', '#052932', '#073642', '#0a4453', '#0f5165'], '--text-muted: #b4b7c0; --border-strong: rgba(255,255,255,.11)'),
  carbon: surfacePalette(['#0e0e0e', '#121212', '#111111', '#161616', '#262626', '#333333'], '--border-strong: rgba(255,255,255,.11)'),
  emberglow: surfacePalette(['#17100f', '#1e1513', '#140e0d', '#241a18', '#302320', '#3b2c28'], '--border-strong: rgba(255,255,255,.11)'),
  tidepool: surfacePalette(['#04121a', '#071c26', '#05161f', '#0a2430', '#10333f', '#17404e'], '--border-strong: rgba(255,255,255,.11)'),
  amethyst: surfacePalette(['#150f1c', '#1c1426', '#171020', '#221830', '#2e2140', '#392a4f'], '--border-strong: rgba(255,255,255,.11)'),
};

/** Palette ids that have a style rule; "base" is the root rule itself. */
export const BASE_PALETTE_ID = 'base';
export const PALETTE_IDS = ['velmor', 'light', ...Object.keys(SURFACE_PALETTES)] as const;

const PALETTE_OVERRIDES: Record<string, Declarations> = {
  velmor: VELMOR_TOKENS,
  light: LIGHT_TOKENS,
  ...SURFACE_PALETTES,
};

/** What a palette's rule declares (empty for "base" and unknown ids). */
export function paletteOverrides(palette: string): Declarations {
  return Object.hasOwn(PALETTE_OVERRIDES, palette) ? PALETTE_OVERRIDES[palette] : [];
}

/** Every token of the root rule, in stylesheet order. */
export const ROOT_TOKENS: Declarations = [...BASE_TOKENS, ...ALIAS_TOKENS, ...THEME_ALIAS_TOKENS, ...CONTROL_TOKENS];

/** The raw declaration of every token under a palette (the palette wins over the root rule). */
export function effectiveTokens(palette: string): Map<string, string> {
  return new Map([...ROOT_TOKENS, ...paletteOverrides(palette)]);
}

/** Viewport widths at which layouts grow (from that width up). */
export const BREAKPOINTS = { sm: 640, md: 768, lg: 1024, xl: 1280, '2xl': 1536 } as const;
/** Up to this width the chat view uses its mobile layout. */
export const MOBILE_MAX_WIDTH = 767;
/** The home dashboard's own breakpoints. */
export const DASHBOARD_BREAKPOINTS = [760, 1100, 1320] as const;

/**
 * Stacking layers above the layer tokens (higher is above). The tooltip uses
 * the token --z-tooltip (600); components that need a layer below these use
 * the layer tokens.
 */
export const LAYERS = {
  modal: 1000,
  reputationToast: 9980,
  levelUpDialog: 9990,
  mediaControls: 10000,
  reconnectScreen: 99997,
  connectionBanner: 99998,
  quickSwitcher: 99999,
  toasts: 2147483647,
} as const;
