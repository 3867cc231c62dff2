// Build support: the main page's stylesheets as one file.
//
// Code splitting gives the main page one stylesheet per shared chunk of its
// first screen, each a render-blocking request before the splash can paint.
// After the build, their contents are joined in the page's own order into one
// file (the same rules in the same cascade order) linked in place of the
// first. The others stay in the page as disabled links: never fetched, but
// still found by the loader of lazy chunks, which then does not add them a
// second time (a second copy late in the document would change the cascade).
// Every file stays in the build for the pages and chunks that link it.
import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

const STYLESHEET = /<link rel="stylesheet"(?: crossorigin)? href="\/(assets\/[^"]+\.css)">/g;

export function firstScreenCss(page = 'index.html'): Plugin {
  return {
    name: 'velmor-first-screen-css',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const html = bundle[page];
      if (!html || html.type !== 'asset') return;
      const source = String(html.source);
      const links = [...source.matchAll(STYLESHEET)];
      if (links.length < 2) return;
      const parts = links.map(([, file]) => {
        const sheet = bundle[file];
        if (!sheet || sheet.type !== 'asset') throw new Error(`${page} links ${file}, which the build does not hold`);
        return String(sheet.source);
      });
      // Each part is a whole stylesheet; a line between them keeps a last rule
      // without a newline apart from the next file's first.
      const css = parts.join('\n');
      const hash = createHash('sha256').update(css).digest('base64url').slice(0, 8);
      const fileName = `assets/first-screen-${hash}.css`;
      this.emitFile({ type: 'asset', fileName, source: css });
      // The stylesheet goes ahead of the module scripts and their preloads: the
      // page's requests are answered in the order they are made, and the first
      // paint waits for the stylesheet, not for the scripts.
      const disabled = links.map(([, file]) => `<link rel="stylesheet" crossorigin href="/${file}" disabled>`);
      const block = [`<link rel="stylesheet" crossorigin href="/${fileName}">`, ...disabled].join('\n    ');
      const entry = source.indexOf('<script type="module"');
      if (entry < 0) throw new Error(`${page} has no module script`);
      const rest = source.slice(entry).replace(/\s*<link rel="stylesheet"[^>]*\.css">/g, '');
      html.source = `${source.slice(0, entry)}${block}\n    ${rest}`;
    },
  };
}
