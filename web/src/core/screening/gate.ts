// When the rules gate stands in front of a server, and the rules it lists.

export interface ScreenedServer {
  screeningEnabled?: unknown;
  screeningRules?: unknown;
  screeningTerms?: unknown;
}

const blank = (text: unknown) => typeof text !== 'string' || text.trim() === '';

/** The gate shows while screening is not switched off, there is something to accept, and the user still has to. */
export function showsScreeningGate(server: ScreenedServer | null | undefined, status: string | undefined): boolean {
  if (!server || server.screeningEnabled === false) return false;
  if (blank(server.screeningRules) && blank(server.screeningTerms)) return false;
  return status === 'pending_acceptance' || status === 'pending_approval';
}

/** One rule per line, blank lines dropped, a typed leading "1." (and the spaces after it) removed. */
export function screeningRuleLines(rules: unknown): string[] {
  return (typeof rules === 'string' ? rules : '')
    .split(/\r?\n/)
    .map((line) => line.replace(/^\s*\d+\.(\s+|$)/, '').trim())
    .filter((line) => line !== '');
}
