// Build support for the boot page and the files that live at fixed addresses.
//
// - The boot page's three scripts are plain TypeScript modules under
//   src/shell/boot (tested directly by Vitest). Here each is bundled into a
//   classic script (IIFE, no module support needed) and inlined into
//   index.html in place of its marker comment <!--boot:script:NAME-->; the
//   splash stylesheet (<!--boot:style:NAME-->) is inlined the same way,
//   lowered for the desktop engine. Markers are comments so that Vite's own
//   HTML processing leaves them alone, and the hook runs after it.
// - The service worker (src/sw.ts) is built into "/sw.js".
// - The splash font is copied from its npm package to "/fonts/".
// The dev server serves the same files from memory.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { rolldown, type Plugin as RolldownPlugin } from 'rolldown';
import { transform as transformCss } from 'lightningcss';
import type { Plugin, ViteDevServer } from 'vite';

const require = createRequire(import.meta.url);

export const SPLASH_FONT = 'fonts/unbounded-latin-wght-normal.woff2';
const SPLASH_FONT_SOURCE = '@fontsource-variable/unbounded/files/unbounded-latin-wght-normal.woff2';

interface InlineScript {
  /** The entry's source: it imports the boot modules and runs them against the page. */
  entry: string;
}

const INLINE_SCRIPTS: Record<string, InlineScript> = {
  handover: {
    entry: `import { runSignInHandover } from './handover.ts';\nrunSignInHandover(window);`,
  },
  palette: {
    entry: `import { stampStoredPalette } from './palette.ts';\nstampStoredPalette(document.documentElement, () => window.localStorage);`,
  },
  splash: {
    entry: `import { installSplash } from './splash.ts';\nimport { paintScene } from './scene.ts';\ninstallSplash(window, paintScene);`,
  },
};

const INLINE_STYLES: Record<string, string> = {
  splash: 'splash.css',
};

export interface BootPageOptions {
  /** Folder of the web client (where index.html lives). */
  root: string;
  /** Browser the output must run in, for syntax lowering. */
  target: string;
  /** Lightning CSS targets matching that browser. */
  cssTargets: Record<string, number>;
}

/** Bundles one entry into a classic script with everything it imports inlined. */
export async function bundleClassicScript(
  entryFile: string,
  entrySource: string | null,
  target: string,
  minify: boolean,
): Promise<{ code: string; files: string[] }> {
  const virtual: RolldownPlugin = {
    name: 'velmor-boot-entry',
    resolveId: (id) => (entrySource !== null && id === entryFile ? id : null),
    load: (id) => (entrySource !== null && id === entryFile ? entrySource : null),
  };
  const bundle = await rolldown({
    input: entryFile,
    plugins: [virtual],
    transform: { target },
    logLevel: 'warn',
  });
  try {
    const { output } = await bundle.generate({ format: 'iife', minify });
    const chunk = output[0];
    return { code: chunk.code.trim(), files: chunk.moduleIds.filter((id) => !id.startsWith('\0')) };
  } finally {
    await bundle.close();
  }
}

export function bootPage(options: BootPageOptions): Plugin {
  const bootDir = path.join(options.root, 'src/shell/boot');
  const swEntry = path.join(options.root, 'src/sw.ts');
  let minify = true;
  let server: ViteDevServer | undefined;
  const watched = new Set<string>();

  const watch = (files: string[]) => {
    for (const file of files) {
      if (watched.has(file)) continue;
      watched.add(file);
      server?.watcher.add(file);
    }
  };

  const script = async (name: string): Promise<string> => {
    const spec = INLINE_SCRIPTS[name];
    if (!spec) throw new Error(`Unknown boot script "${name}"`);
    const entryFile = path.join(bootDir, `__entry_${name}.ts`);
    const { code, files } = await bundleClassicScript(entryFile, spec.entry, options.target, minify);
    watch(files);
    // A closing script tag inside the code would end the element early.
    return code.replace(/<\/script/gi, '<\\/script');
  };

  const style = async (name: string): Promise<string> => {
    const file = INLINE_STYLES[name];
    if (!file) throw new Error(`Unknown boot stylesheet "${name}"`);
    const filename = path.join(bootDir, file);
    watch([filename]);
    const { code } = transformCss({
      filename,
      code: await readFile(filename),
      minify,
      targets: options.cssTargets,
    });
    return code.toString().replace(/<\/style/gi, '<\\/style');
  };

  const serviceWorker = async () => {
    const { code, files } = await bundleClassicScript(swEntry, null, options.target, minify);
    watch(files);
    return code;
  };

  const splashFont = () => readFile(require.resolve(SPLASH_FONT_SOURCE));

  return {
    name: 'velmor-boot-page',
    configResolved(config) {
      minify = config.command === 'build';
    },
    configureServer(devServer) {
      server = devServer;
      devServer.watcher.on('change', (file) => {
        if (watched.has(file)) devServer.ws.send({ type: 'full-reload' });
      });
      devServer.middlewares.use((req, res, next) => {
        const url = (req.url ?? '').split('?')[0];
        const send = (type: string, body: string | Buffer) => {
          res.setHeader('Content-Type', type);
          res.setHeader('Cache-Control', 'no-cache');
          res.end(body);
        };
        if (url === '/sw.js') {
          serviceWorker().then((code) => send('text/javascript', code), next);
        } else if (url === `/${SPLASH_FONT}`) {
          splashFont().then((bytes) => send('font/woff2', bytes), next);
        } else {
          next();
        }
      });
    },
    transformIndexHtml: {
      order: 'post',
      async handler(html) {
        const matches = [...html.matchAll(/<!--boot:(script|style):([\w-]+)-->/g)];
        const bodies = await Promise.all(matches.map(([, tag, name]) => (tag === 'script' ? script(name) : style(name))));
        return matches.reduce(
          (out, [marker, tag], i) => out.replace(marker, () => `<${tag}>${bodies[i]}</${tag}>`),
          html,
        );
      },
    },
    async generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'sw.js', source: await serviceWorker() });
      this.emitFile({ type: 'asset', fileName: SPLASH_FONT, source: await splashFont() });
    },
  };
}
