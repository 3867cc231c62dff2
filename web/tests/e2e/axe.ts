// The accessibility check of a screen: the axe engine put into the page (a
// browser page or the desktop program's, through one expression), run over
// the WCAG 2.1 A and AA rules and the best practices. Critical and serious
// findings fail the screen; moderate and minor ones are printed.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { backendApi, TestAccount } from './api.ts';

const require = createRequire(import.meta.url);

/** The engine's source, evaluated once per page. */
export const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export interface Finding {
  id: string;
  impact: string;
  help: string;
  targets: string[];
  /** What is wrong with the first element found. */
  why?: string;
}

const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];

/** Evaluated after the source (each evaluation passes the page's content policy): answers the page's findings. */
export const AXE_RUN = `window.axe.run(document, { runOnly: { type: 'tag', values: ${JSON.stringify(TAGS)} }, resultTypes: ['violations'] }).then((result) =>
  result.violations.map((v) => ({ id: v.id, impact: v.impact || 'minor', help: v.help, targets: v.nodes.map((n) => n.target.join(' ')).slice(0, 8), why: (v.nodes[0] && v.nodes[0].failureSummary || '').replace(/\\s+/g, ' ').slice(0, 300) })))`;

/** Runs the check with the page's own evaluation (a browser page or the desktop program). */
export async function checkScreen(evaluate: <T>(expression: string) => Promise<T>, screen: string): Promise<string[]> {
  if (!(await evaluate<boolean>('typeof window.axe === "object"'))) await evaluate(`${AXE_SOURCE};true`);
  return judge(screen, await evaluate<Finding[]>(AXE_RUN));
}

const BLOCKING = new Set(['critical', 'serious']);

/** Prints the moderate and minor findings; answers the blocking ones as readable lines (empty when the screen passes). */
export function judge(screen: string, findings: readonly Finding[]): string[] {
  for (const finding of findings.filter((entry) => !BLOCKING.has(entry.impact))) {
    console.log(`[axe] ${screen}: ${finding.impact} ${finding.id} (${finding.help}): ${finding.targets.join(', ')}`);
  }
  return findings.filter((entry) => BLOCKING.has(entry.impact)).map((entry) => `${screen}: ${entry.impact} ${entry.id} (${entry.help}): ${entry.targets.join(', ')}${entry.why ? ` [${entry.why}]` : ''}`);
}

/** The server the screens are checked on: the owner and one member, and a dozen messages of both in its text channel. */
export async function readingRoom(api: ReturnType<typeof backendApi>, owner: TestAccount, memberName: string): Promise<{ serverId: string; general: string }> {
  const member = await api.registerAccount(memberName);
  const created = await api.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Reading Room' }, owner.token);
  await api.call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, member.token);
  const { channels } = await api.call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${created.server_id}/channels`, undefined, owner.token);
  const general = channels.find((channel) => channel.type === 'text')!.id;
  await api.call('POST', '/api/dev/seed-messages', { channelId: general, count: 12, intervalMs: 60_000, senderIds: [owner.userId, member.userId] }, owner.token);
  return { serverId: created.server_id, general };
}
