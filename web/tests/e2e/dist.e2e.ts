// What the build must put in dist/ for the desktop host's asset table and the web build.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, inject, it } from 'vitest';

const distDir = inject('distDir');

function files(dir: string, prefix = ''): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name);
    return statSync(full).isDirectory() ? files(full, `${prefix}${name}/`) : [`${prefix}${name}`];
  });
}

describe('web build output', () => {
  const all = files(distDir);

  it('holds the pages and the files served at fixed addresses', () => {
    for (const file of [
      'index.html',
      'auth.html',
      'updater.html',
      'src/overlay/overlay.html',
      'src/overlay/chat/chat.html',
      'sw.js',
      'fonts/unbounded-latin-wght-normal.woff2',
      'images/icon.png',
      'images/velmor-mark.svg',
    ]) {
      expect(all).toContain(file);
    }
    const hashed = all.filter((file) => file.startsWith('assets/'));
    expect(hashed.length).toBeGreaterThan(0);
    for (const file of hashed) expect(file).toMatch(/-[\w-]{8}\.\w+$/);
  });

  it('inlines the boot scripts as classic scripts in the boot page, in order', () => {
    const html = readFileSync(path.join(distDir, 'index.html'), 'utf8');
    expect(html).not.toContain('<!--boot:');
    const head = html.slice(0, html.indexOf('</head>'));
    const order = [
      '<script>',
      'href="/images/velmor-mark.svg"',
      'href="/images/icon.png"',
      'name="viewport"',
      'href="/fonts/unbounded-latin-wght-normal.woff2"',
      'velmor_mode_v3',
      '<title>Velmor</title>',
      '<style>',
      '<script type="module" crossorigin src="/assets/',
    ].map((marker) => head.indexOf(marker));
    expect(order.every((at) => at > 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
    const body = html.slice(html.indexOf('<body'));
    expect(body.indexOf('id="boot-splash"')).toBeLessThan(body.indexOf('__velmorSplash'));
    expect(body.indexOf('__velmorSplash')).toBeLessThan(body.indexOf('id="root"'));
    for (const inline of html.matchAll(/<script>([\s\S]*?)<\/script>/g)) {
      expect(inline[1]).not.toMatch(/\bimport\b|\bexport\b/);
    }
  });

  it('keeps what a message or a notification needs off the main page\'s first scripts, and in the build', () => {
    const html = readFileSync(path.join(distDir, 'index.html'), 'utf8');
    const first = [...html.matchAll(/<(?:script type="module"[^>]* src|link rel="modulepreload"[^>]* href)="\/(assets\/[^"]+\.js)"/g)].map(([, file]) => file);
    expect(first.length).toBeGreaterThan(1);
    const text = (file: string) => readFileSync(path.join(distDir, file), 'utf8');
    const scripts = all.filter((file) => file.startsWith('assets/') && file.endsWith('.js'));
    // The emoji set, the code highlighter of the markdown renderer, the math renderer, the
    // media engine of calls, the shared-document library of task pages.
    for (const marker of ['Grinning Face', 'react-syntax-highlighter', 'KaTeX parse error', 'LivekitError', 'Yjs was already imported']) {
      expect(first.filter((file) => text(file).includes(marker)), marker).toEqual([]);
      expect(scripts.some((file) => text(file).includes(marker)), marker).toBe(true);
    }
    // The animation library: the first screen's banners, menus and tab strip animate from the stylesheet.
    expect(first.filter((file) => text(file).includes('data-framer-appear-id'))).toEqual([]);
  });

  it("keeps the full emoji set off the server page's scripts and their static imports, but not the shortcodes a message shows", () => {
    const text = (file: string) => readFileSync(path.join(distDir, file), 'utf8');
    const html = text('index.html');
    const entry = /<script type="module"[^>]* src="\/(assets\/[^"]+\.js)"/.exec(html)?.[1];
    expect(entry).toBeDefined();
    const serverPage = /import\(`\.\/(ServerPage-[\w-]+\.js)`\)/.exec(text(entry!))?.[1];
    expect(serverPage).toBeDefined();
    // Everything the server page's chunk loads with it: its static imports, followed through.
    const loaded = new Set<string>();
    const pending = [`assets/${serverPage}`];
    while (pending.length > 0) {
      const file = pending.pop()!;
      if (loaded.has(file)) continue;
      loaded.add(file);
      for (const [, name] of text(file).matchAll(/(?:from|import)\s*"\.\/([\w-]+\.js)"/g)) pending.push(`assets/${name}`);
    }
    expect(loaded.size).toBeGreaterThan(2);
    const holding = (marker: string) => [...loaded].filter((file) => text(file).includes(marker));
    // The set's names and keywords (the catalogue and the picker's search) stay behind a dynamic import…
    for (const marker of ['Grinning Face', 'Face with Tears of Joy', '"century","exam","quiz"']) {
      expect(holding(marker), marker).toEqual([]);
      expect(all.some((file) => file.endsWith('.js') && text(file).includes(marker)), marker).toBe(true);
    }
    // …while the shortcode table that a message's ":thumbsup:" needs on first paint comes along.
    expect(holding('thumbsup +1').length, 'the shortcode table').toBe(1);
  });

  it('lowers the stylesheets for the desktop engine', () => {
    const sheets = all.filter((file) => file.endsWith('.css')).map((file) => readFileSync(path.join(distDir, file), 'utf8'));
    expect(sheets.length).toBeGreaterThan(0);
    for (const css of sheets) {
      // Chromium 102 has neither nesting, oklch() nor color-mix().
      expect(css).not.toMatch(/[{;]\s*&/);
      expect(css).not.toMatch(/oklch\(|color-mix\(/);
    }
  });

  it('carries the end-to-end page hook exactly when it is a test build', () => {
    const testBuild = all.some((file) => file.startsWith('__test__/'));
    const withHook = all.filter(
      (file) => /\.(js|html)$/.test(file) && /__velmorTest|velmor-test-backend/.test(readFileSync(path.join(distDir, file), 'utf8')),
    );
    expect(withHook.length > 0).toBe(testBuild);
    // The fake media room and its relay client come with the hook, and only with it.
    const withFakeRoom = all.filter((file) => /\.js$/.test(file) && readFileSync(path.join(distDir, file), 'utf8').includes('velmor-fake-media-room'));
    expect(withFakeRoom.length > 0).toBe(testBuild);
  });
});
