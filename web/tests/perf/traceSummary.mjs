// Where a server open recorded by the desktop benchmark (VELMOR_BENCH_TRACE_DIR)
// spent the page's main thread, from the click to the message in the document:
// self time per trace event, and from the script samples, self time per
// function and per script.
//
//   node tests/perf/traceSummary.mjs <trace.json> [from-ms] [to-ms]
//
// The window runs from the trace's last click plus from-ms (0) to to-ms (the
// open's time to the message, read from the file's "velmor:inDocument" event).
// A script's samples also hold the engine's layout and style work that the
// script forced.
import { readFileSync } from 'node:fs';

const [file, fromArg, toArg] = process.argv.slice(2);
if (!file) {
  console.error('usage: node tests/perf/traceSummary.mjs <trace.json> [from-ms] [to-ms]');
  process.exit(2);
}
const events = JSON.parse(readFileSync(file, 'utf8')).traceEvents;
const click = events.filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'click').at(-1);
const inDocument = events.find((e) => e.name === 'velmor:inDocument')?.args.ms;
if (!click || (toArg === undefined && inDocument === undefined)) {
  console.error(`${file}: no click, or no time to the message (give to-ms)`);
  process.exit(1);
}
const from = click.ts + Number(fromArg ?? 0) * 1000;
const to = click.ts + Number(toArg ?? inDocument) * 1000;
const clipped = (start, end) => Math.max(0, Math.min(end, to) - Math.max(start, from));
const add = (map, key, value) => map.set(key, (map.get(key) ?? 0) + value);
const top = (map, count) =>
  [...map]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([key, us]) => `  ${(us / 1000).toFixed(1).padStart(7)} ms  ${key}`)
    .join('\n');

// Self time of the main thread's trace events: each event's time less its children's.
const main = events
  .filter((e) => e.ph === 'X' && e.pid === click.pid && e.tid === click.tid && e.ts < to && e.ts + (e.dur ?? 0) > from)
  .sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
const selfOf = new Map();
const open = [];
for (const e of main) {
  while (open.length > 0 && open.at(-1).ts + (open.at(-1).dur ?? 0) <= e.ts) open.pop();
  const own = clipped(e.ts, e.ts + (e.dur ?? 0));
  selfOf.set(e, own);
  if (open.length > 0) selfOf.set(open.at(-1), selfOf.get(open.at(-1)) - own);
  open.push(e);
}
const byEvent = new Map();
for (const [e, us] of selfOf) add(byEvent, e.name, us);

// Script samples of the page's main thread (workers have profiles of their own):
// each profile's chunks carry its nodes, samples and time deltas.
const mainProfiles = new Set(events.filter((e) => e.name === 'Profile' && e.pid === click.pid && e.tid === click.tid).map((e) => e.id));
const profiles = events.filter((e) => (e.name === 'Profile' || e.name === 'ProfileChunk') && e.pid === click.pid && mainProfiles.has(e.id));
profiles.sort((a, b) => Number(b.name === 'Profile') - Number(a.name === 'Profile') || a.ts - b.ts);
const clock = new Map();
const nodes = new Map();
const samples = [];
for (const e of profiles) {
  const data = e.args?.data;
  if (!data) continue;
  if (e.name === 'Profile') {
    clock.set(e.id, data.startTime);
    continue;
  }
  for (const node of data.cpuProfile?.nodes ?? []) nodes.set(`${e.id}:${node.id}`, node);
  let at = clock.get(e.id) ?? 0;
  const ids = data.cpuProfile?.samples ?? [];
  ids.forEach((id, i) => {
    at += data.timeDeltas?.[i] ?? 0;
    samples.push([at, `${e.id}:${id}`]);
  });
  clock.set(e.id, at);
}
samples.sort((a, b) => a[0] - b[0]);
const byFunction = new Map();
const byScript = new Map();
for (let i = 0; i + 1 < samples.length; i += 1) {
  const [at, id] = samples[i];
  const node = nodes.get(id);
  if (at < from || at >= to || !node) continue;
  const us = Math.min(samples[i + 1][0] - at, 5000);
  const frame = node.callFrame;
  const script = (frame.url || '').replace(/^.*\//, '') || frame.functionName;
  const place = frame.lineNumber >= 0 ? `:${frame.lineNumber + 1}:${frame.columnNumber + 1}` : '';
  add(byFunction, `${frame.functionName || '(anonymous)'} ${script}${place}`, us);
  add(byScript, script, us);
}

console.log(`${file}: ${((to - from) / 1000).toFixed(1)} ms from ${((from - click.ts) / 1000).toFixed(1)} ms after the click`);
console.log(`main thread, self time per trace event:\n${top(byEvent, 20)}`);
console.log(`script samples, self time per function:\n${top(byFunction, 30)}`);
console.log(`script samples, self time per script:\n${top(byScript, 15)}`);
