/// <reference types="react-syntax-highlighter" />
// A fenced code block: a bar with the language and a copy button, then the
// code, highlighted when its language is one of the registered ones and it is
// not too long to highlight at once.
import { useEffect, useRef, useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { Check, Copy } from 'lucide-react';
import SyntaxHighlighter from 'react-syntax-highlighter/dist/esm/prism-light';
import bash from 'react-syntax-highlighter/dist/esm/languages/prism/bash';
import c from 'react-syntax-highlighter/dist/esm/languages/prism/c';
import cpp from 'react-syntax-highlighter/dist/esm/languages/prism/cpp';
import csharp from 'react-syntax-highlighter/dist/esm/languages/prism/csharp';
import css from 'react-syntax-highlighter/dist/esm/languages/prism/css';
import diff from 'react-syntax-highlighter/dist/esm/languages/prism/diff';
import go from 'react-syntax-highlighter/dist/esm/languages/prism/go';
import java from 'react-syntax-highlighter/dist/esm/languages/prism/java';
import javascript from 'react-syntax-highlighter/dist/esm/languages/prism/javascript';
import json from 'react-syntax-highlighter/dist/esm/languages/prism/json';
import jsx from 'react-syntax-highlighter/dist/esm/languages/prism/jsx';
import kotlin from 'react-syntax-highlighter/dist/esm/languages/prism/kotlin';
import markdown from 'react-syntax-highlighter/dist/esm/languages/prism/markdown';
import markup from 'react-syntax-highlighter/dist/esm/languages/prism/markup';
import php from 'react-syntax-highlighter/dist/esm/languages/prism/php';
import python from 'react-syntax-highlighter/dist/esm/languages/prism/python';
import ruby from 'react-syntax-highlighter/dist/esm/languages/prism/ruby';
import rust from 'react-syntax-highlighter/dist/esm/languages/prism/rust';
import sql from 'react-syntax-highlighter/dist/esm/languages/prism/sql';
import swift from 'react-syntax-highlighter/dist/esm/languages/prism/swift';
import tsx from 'react-syntax-highlighter/dist/esm/languages/prism/tsx';
import typescript from 'react-syntax-highlighter/dist/esm/languages/prism/typescript';
import yaml from 'react-syntax-highlighter/dist/esm/languages/prism/yaml';
import { logger } from '../../core/logger.ts';

const log = logger('MessageCode');

/** Longest code that is highlighted; longer code shows as plain text. */
export const MAX_HIGHLIGHT_LENGTH = 4096;
const COPIED_MS = 2000;

const GRAMMARS: Record<string, unknown> = {
  bash,
  c,
  cpp,
  csharp,
  css,
  diff,
  go,
  java,
  javascript,
  json,
  jsx,
  kotlin,
  markdown,
  markup,
  php,
  python,
  ruby,
  rust,
  sql,
  swift,
  tsx,
  typescript,
  yaml,
};

const ALIASES: Record<string, string> = {
  sh: 'bash',
  shell: 'bash',
  zsh: 'bash',
  'c++': 'cpp',
  cs: 'csharp',
  golang: 'go',
  js: 'javascript',
  kt: 'kotlin',
  md: 'markdown',
  html: 'markup',
  xml: 'markup',
  svg: 'markup',
  py: 'python',
  rb: 'ruby',
  rs: 'rust',
  ts: 'typescript',
  yml: 'yaml',
};

for (const [name, grammar] of Object.entries(GRAMMARS)) SyntaxHighlighter.registerLanguage(name, grammar);

/** The registered grammar's name for a language name or alias, or null. */
export function highlightLanguage(language: string | null | undefined): string | null {
  if (!language) return null;
  const name = language.toLowerCase();
  if (name in GRAMMARS) return name;
  return ALIASES[name] ?? null;
}

export interface CodeBlockProps {
  code: string;
  language?: string | null;
}

export function CodeBlock({ code, language }: CodeBlockProps) {
  const { t } = useLingui();
  const text = code.endsWith('\n') ? code.slice(0, -1) : code;
  const grammar = text.length > MAX_HIGHLIGHT_LENGTH ? null : highlightLanguage(language);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = () => {
    navigator.clipboard
      .writeText(text)
      .then(() => {
        setCopied(true);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), COPIED_MS);
      })
      .catch((error) => log.error('Copying the code failed:', error));
  };

  return (
    <div className="md-codeblock">
      <div className="md-codeblock-bar">
        <span className="md-codeblock-lang">{language || 'plaintext'}</span>
        <button type="button" className="md-codeblock-copy" title={copied ? t`Copied!` : t`Copy code`} onClick={copy}>
          {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
          {copied ? t`Copied` : t`Copy`}
        </button>
      </div>
      {grammar ? (
        <SyntaxHighlighter language={grammar} useInlineStyles={false} PreTag="pre" className="md-codeblock-body">
          {text}
        </SyntaxHighlighter>
      ) : (
        <pre className="md-codeblock-body">
          <code>{text}</code>
        </pre>
      )}
    </div>
  );
}
