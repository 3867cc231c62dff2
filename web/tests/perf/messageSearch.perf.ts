// Benchmark: a one-word message search over a server of 200,000 messages, first page, newest
// first, against the local back end (the full-text index the back end keeps). Prints the median
// and 95th-percentile answer time; it checks the answers, never the figures.
import { expect, it } from 'vitest';
import { backendApi } from '../e2e/api.ts';
import { serverWithMembers } from '../e2e/messageListPage.ts';
import { benchRig, percentile } from './bench.ts';

const TOTAL = 200_000;
const PER_CALL = 20_000;
const WORDS = ['apple', 'banana', 'cherry', 'damson', 'elder', 'fig', 'grape', 'hazel', 'kiwi', 'lemon'];
const RUNS = 40;
const GOAL_MEDIAN_MS = 50;

const bench = benchRig();

it('searches 200,000 messages for one word', async () => {
  const api = backendApi(() => bench.backend.url);
  const [reader, other] = [await api.registerAccount('searcher'), await api.registerAccount('writer')];
  const { serverId, general } = await serverWithMembers(api, reader, [other]);
  for (let seeded = 0, i = 0; seeded < TOTAL; seeded += PER_CALL, i++) {
    await api.call(
      'POST',
      '/api/dev/seed-messages',
      { channelId: general, count: PER_CALL, intervalMs: 1000, content: `${WORDS[i % WORDS.length]} note`, senderIds: [reader.userId, other.userId] },
      reader.token,
    );
  }

  const times: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const word = WORDS[run % WORDS.length];
    const started = performance.now();
    const answer = await api.send('GET', `/api/search/messages?q=${word}&server_id=${serverId}&limit=25&offset=0&sort=newest`, undefined, reader.token);
    times.push(performance.now() - started);
    expect(answer.status).toBe(200);
    expect(answer.body.messages).toHaveLength(25);
    expect(answer.body.total).toBe(TOTAL / WORDS.length);
  }
  times.sort((a, b) => a - b);
  console.log(
    `[bench] message search: median ${percentile(times, 50).toFixed(1)} ms, p95 ${percentile(times, 95).toFixed(1)} ms (goal median < ${GOAL_MEDIAN_MS} ms)`,
  );
});
