// Mathematical notation of message text. KaTeX and its style sheet load once,
// on first use; its HTML is sanitised before it is inserted. While KaTeX
// loads the source shows with its dollar signs; a failure shows the source as
// code.
import { useEffect, useState } from 'react';
import DOMPurify from 'dompurify';
import { logger } from '../../core/logger.ts';

const log = logger('MessageMath');

type Katex = Pick<(typeof import('katex'))['default'], 'renderToString'>;

let katex: Katex | null = null;
let loading: Promise<Katex> | null = null;

function loadKatex(): Promise<Katex> {
  loading ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')]).then(([module]) => {
    katex = module.default;
    return katex;
  });
  return loading;
}

/** KaTeX's output for an expression, sanitised; null when it cannot be rendered. */
export function renderMath(engine: Katex, source: string, display: boolean): string | null {
  try {
    const html = engine.renderToString(source, {
      displayMode: display,
      throwOnError: false,
      strict: false,
      trust: false,
      maxSize: 10,
      maxExpand: 256,
    });
    return DOMPurify.sanitize(html);
  } catch (error) {
    log.debug('Math rendering failed:', error);
    return null;
  }
}

export interface MathViewProps {
  source: string;
  display: boolean;
}

export function MathView({ source, display }: MathViewProps) {
  const [engine, setEngine] = useState<Katex | null>(katex);
  useEffect(() => {
    if (engine) return;
    let live = true;
    loadKatex()
      .then((loaded) => {
        if (live) setEngine(loaded);
      })
      .catch((error) => log.error('Loading the math renderer failed:', error));
    return () => {
      live = false;
    };
  }, [engine]);

  const marks = display ? '$$' : '$';
  if (!engine) return <span className="md-math-pending">{`${marks}${source}${marks}`}</span>;
  const html = renderMath(engine, source, display);
  if (html === null) return <code className="md-code-inline">{`${marks}${source}${marks}`}</code>;
  const Tag = display ? 'div' : 'span';
  return <Tag className={display ? 'md-math-block' : 'md-math-inline'} dangerouslySetInnerHTML={{ __html: html }} />;
}
