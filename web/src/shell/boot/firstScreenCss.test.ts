// The build step that joins the main page's stylesheets into one file, run on
// a bundle shaped like the build's own.
import { describe, expect, it } from 'vitest';
import { firstScreenCss } from '../../../tools/firstScreenCss.ts';

type Asset = { type: 'asset'; fileName: string; source: string };

const PAGE = [
  '<!doctype html><html><head>',
  '    <style>#boot-splash{}</style>',
  '    <script type="module" crossorigin src="/assets/index-1.js"></script>',
  '    <link rel="modulepreload" crossorigin href="/assets/react-1.js">',
  '    <link rel="stylesheet" crossorigin href="/assets/styles-1.css">',
  '    <link rel="stylesheet" crossorigin href="/assets/servers-1.css">',
  '    <link rel="stylesheet" crossorigin href="/assets/index-1.css">',
  '  </head><body><div id="boot-splash"></div><script>splash()</script></body></html>',
].join('\n');

function run(page: string, sheets: Record<string, string>) {
  const bundle: Record<string, Asset> = { 'index.html': { type: 'asset', fileName: 'index.html', source: page } };
  for (const [file, source] of Object.entries(sheets)) bundle[file] = { type: 'asset', fileName: file, source };
  const emitted: Asset[] = [];
  const plugin = firstScreenCss();
  const hook = plugin.generateBundle as (this: unknown, options: unknown, bundle: unknown) => void;
  hook.call({ emitFile: (file: Asset) => emitted.push(file) }, {}, bundle);
  return { html: bundle['index.html'].source, emitted, bundle };
}

describe('first-screen stylesheet', () => {
  const sheets = { 'assets/styles-1.css': '.a{color:red}', 'assets/servers-1.css': '.a{color:blue}', 'assets/index-1.css': '.b{margin:0}' };

  it('joins the page stylesheets in their cascade order and links the result ahead of the scripts', () => {
    const { html, emitted, bundle } = run(PAGE, sheets);
    expect(emitted).toHaveLength(1);
    const [joined] = emitted;
    expect(joined.fileName).toMatch(/^assets\/first-screen-[\w-]{8}\.css$/);
    expect(joined.source).toBe('.a{color:red}\n.a{color:blue}\n.b{margin:0}');
    // One stylesheet is fetched, before the module script and its preloads.
    const live = [...html.matchAll(/<link rel="stylesheet"[^>]*>/g)].map(([link]) => link).filter((link) => !link.includes('disabled'));
    expect(live).toEqual([`<link rel="stylesheet" crossorigin href="/${joined.fileName}">`]);
    expect(html.indexOf(joined.fileName)).toBeLessThan(html.indexOf('<script type="module"'));
    expect(html.indexOf('<style>#boot-splash{}</style>')).toBeLessThan(html.indexOf(joined.fileName));
    // The parts stay in the page, disabled, so the loader of lazy chunks finds them and never adds them again.
    for (const file of Object.keys(sheets)) {
      expect(html).toContain(`<link rel="stylesheet" crossorigin href="/${file}" disabled>`);
      expect(html.split(`href="/${file}"`)).toHaveLength(2);
      expect(bundle[file]).toBeDefined();
    }
    expect(html).toContain('<link rel="modulepreload" crossorigin href="/assets/react-1.js">');
    expect(html).toContain('<div id="boot-splash"></div><script>splash()</script>');
  });

  it('leaves a page with a single stylesheet alone and refuses one that links a missing file', () => {
    const single = PAGE.replace(/\n.*servers-1\.css">|\n.*index-1\.css">/g, '');
    expect(run(single, sheets)).toMatchObject({ html: single, emitted: [] });
    expect(() => run(PAGE, { 'assets/styles-1.css': '.a{}' })).toThrow(/servers-1\.css/);
  });
});
