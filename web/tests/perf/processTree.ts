// Memory of a program measured from outside: its processes are found in /proc
// (the tree under its first process, plus helpers that left the tree but still
// name the program's profile folder on their command line, such as a crash
// handler), and each one's proportional and resident set sizes are read from
// /proc/<pid>/smaps_rollup.
import { readdirSync, readFileSync } from 'node:fs';

export interface ProcessInfo {
  pid: number;
  ppid: number;
  name: string;
  cmdline: string;
}

function read(file: string): string | null {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null; // the process ended while we looked
  }
}

/** Every process visible in /proc. */
export function listProcesses(): ProcessInfo[] {
  const out: ProcessInfo[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = read(`/proc/${entry}/stat`);
    if (!stat) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const close = stat.lastIndexOf(')');
    const fields = stat.slice(close + 2).split(' ');
    out.push({
      pid: Number(entry),
      ppid: Number(fields[1]),
      name: stat.slice(stat.indexOf('(') + 1, close),
      cmdline: (read(`/proc/${entry}/cmdline`) ?? '').split('\0').join(' ').trim(),
    });
  }
  return out;
}

/** The processes under `root` (itself included) and those whose command line names `marker`. */
export function programProcesses(all: ProcessInfo[], root: number, marker?: string): ProcessInfo[] {
  const children = new Map<number, ProcessInfo[]>();
  for (const p of all) children.set(p.ppid, [...(children.get(p.ppid) ?? []), p]);
  const found = new Map<number, ProcessInfo>();
  const visit = (p: ProcessInfo) => {
    if (found.has(p.pid)) return;
    found.set(p.pid, p);
    for (const child of children.get(p.pid) ?? []) visit(child);
  };
  const top = all.find((p) => p.pid === root);
  if (top) visit(top);
  if (marker) for (const p of all) if (p.cmdline.includes(marker)) visit(p);
  return [...found.values()];
}

export interface Footprint {
  /** Sums over the processes, in KiB. */
  pssKiB: number;
  rssKiB: number;
  perProcess: { pid: number; name: string; kind: string; pssKiB: number; rssKiB: number }[];
}

/**
 * What a helper process of the web engine is for, from its "--type=" switch.
 * Renderers are forked from a zygote and keep its command line.
 */
function kindOf(p: ProcessInfo, zygotes: Set<number>): string {
  const type = /--type=(\S+)/.exec(p.cmdline)?.[1];
  if (!type) return 'main';
  if (type === 'zygote') return zygotes.has(p.ppid) ? 'renderer' : 'zygote';
  const sub = /--utility-sub-type=(\S+)/.exec(p.cmdline)?.[1];
  return sub ? `${type}:${sub.split('.').pop()}` : type;
}

export function footprint(processes: ProcessInfo[]): Footprint {
  const perProcess: Footprint['perProcess'] = [];
  const zygotes = new Set(processes.filter((p) => p.cmdline.includes('--type=zygote')).map((p) => p.pid));
  for (const p of processes) {
    const rollup = read(`/proc/${p.pid}/smaps_rollup`);
    if (!rollup) continue;
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    perProcess.push({ pid: p.pid, name: p.name, kind: kindOf(p, zygotes), pssKiB: field('Pss'), rssKiB: field('Rss') });
  }
  return {
    pssKiB: perProcess.reduce((sum, p) => sum + p.pssKiB, 0),
    rssKiB: perProcess.reduce((sum, p) => sum + p.rssKiB, 0),
    perProcess,
  };
}

/** Web engine and browser processes outside the given ones: they share pages with them and skew PSS. */
export function otherEngineProcesses(all: ProcessInfo[], ours: Set<number>): number {
  return all.filter((p) => !ours.has(p.pid) && /QtWebEngineProc|chromium|chrome/i.test(p.name)).length;
}

export function median(values: number[]): number {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
