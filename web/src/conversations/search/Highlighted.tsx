// Text with the search words marked: plain React nodes (never HTML), matched case-insensitively
// as plain text.
import type { ReactNode } from 'react';

/** The words worth marking: at least 2 characters; none for "*" or a text shorter than 2. */
export function markWords(text: string): string[] {
  if (text === '*' || text.trim().length < 2) return [];
  return text.split(/\s+/).filter((word) => word.length >= 2);
}

export function Highlighted({ text, words }: { text: string; words: readonly string[] }) {
  if (words.length === 0) return <>{text}</>;
  const lowerWords = words.map((w) => w.toLowerCase());
  const lower = text.toLowerCase();
  const parts: ReactNode[] = [];
  let at = 0;
  let plainFrom = 0;
  while (at < text.length) {
    const hit = lowerWords.find((w) => lower.startsWith(w, at));
    if (hit) {
      if (plainFrom < at) parts.push(text.slice(plainFrom, at));
      parts.push(
        <mark key={at} className="msearch__mark">
          {text.slice(at, at + hit.length)}
        </mark>,
      );
      at += hit.length;
      plainFrom = at;
    } else {
      at += 1;
    }
  }
  if (plainFrom < text.length) parts.push(text.slice(plainFrom));
  return <>{parts}</>;
}
