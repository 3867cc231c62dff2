// The message store's hottest paths: taking an older history page into a
// long channel's window, and applying a burst of live "MESSAGE_CREATE"
// events through the event router (the real one, with every registered
// processor group). Each prints messages per
// second; nothing here fails on a slow machine.
import { afterAll, bench, describe } from 'vitest';
import { PROCESSOR_GROUPS } from '../startup/index.ts';
import { EventRouter } from '../router/index.ts';
import { generateChannel } from '../testing/fakeHistory.ts';
import { clearAllMessages, ensureBuffer } from './actions.ts';
import { enrichMessages, mergeOlderPage } from './fetch.ts';
import { setWindow, type MessageBuffer } from '../messageStore/index.ts';
import { ref } from 'valtio';

const CHANNEL_SIZE = 10_000;
const PAGE_SIZE = 100;
const EVENTS = 10_000;
const ROUTER_GOAL_PER_SECOND = 50_000;

const history = generateChannel('bench', CHANNEL_SIZE);
const rawHistory = history.map((message) => ({ ...message }));

/**
 * Messages handled and time taken per benchmark, overall and in its fastest
 * iteration (the figure least disturbed by other work on a shared machine).
 */
const totals = new Map<string, { messages: number; ms: number; best: number }>();

function measure(name: string, messages: number, run: () => void): void {
  const start = performance.now();
  run();
  const ms = performance.now() - start;
  const entry = totals.get(name) ?? { messages: 0, ms: 0, best: 0 };
  entry.messages += messages;
  entry.ms += ms;
  entry.best = Math.max(entry.best, (messages / ms) * 1000);
  totals.set(name, entry);
}

const rate = (perSecond: number) => `${Math.round(perSecond).toLocaleString('en')} messages/s`;

afterAll(() => {
  for (const [name, { messages, ms, best }] of totals) {
    const goal = name.startsWith('router')
      ? ` — goal ${ROUTER_GOAL_PER_SECOND.toLocaleString('en')}/s ${best >= ROUTER_GOAL_PER_SECOND ? 'met' : 'not met'}`
      : '';
    console.log(`[bench] ${name}: ${rate(best)} in the fastest run, ${rate((messages / ms) * 1000)} on average${goal}`);
  }
});

/** A buffer deep in the channel's history: a full window with full reserves on both sides. */
function bufferInHistory(): MessageBuffer {
  clearAllMessages();
  const buffer = ensureBuffer('bench');
  const end = CHANNEL_SIZE - 2_000;
  setWindow(buffer, history.slice(end - 200, end));
  buffer.olderBuffer = { messages: ref([]), cursor: null, hasMore: true };
  buffer.newerBuffer = { messages: ref(history.slice(end, end + 150)), cursor: history[end + 149].createdAt, hasMore: true };
  Object.assign(buffer, { ready: true, hasMoreBefore: true, hasMoreAfter: true, beforeCursor: history[end - 200].createdAt });
  return buffer;
}

/** A ready buffer at the live end. */
function bufferAtLiveEnd(): MessageBuffer {
  clearAllMessages();
  const buffer = ensureBuffer('bench');
  setWindow(buffer, history.slice(CHANNEL_SIZE - 200));
  buffer.ready = true;
  return buffer;
}

/** The realtime start-up's router: a fresh event router with every processor group registered in table order. */
function makeRouter(): (event: string, payload: unknown) => void {
  const router = new EventRouter();
  for (const [, register] of PROCESSOR_GROUPS) register(router);
  router.setContext({ userId: 'bench-user', queryClient: null });
  return (event, payload) => router.dispatch(event, payload);
}

const liveEvents = Array.from({ length: EVENTS }, (_, n) => ({
  ...rawHistory[n % CHANNEL_SIZE],
  id: `live${n}`,
  channelId: 'bench',
  createdAt: new Date(Date.parse('2030-01-01T00:00:00.000Z') + n).toISOString(),
}));

describe('message store', () => {
  bench(
    `merge a page of ${PAGE_SIZE} older messages into a ${CHANNEL_SIZE.toLocaleString('en')}-message channel`,
    () => {
      const buffer = bufferInHistory();
      const start = CHANNEL_SIZE - 2_200 - PAGE_SIZE;
      const raw = rawHistory.slice(start, start + PAGE_SIZE);
      measure('merge older page', PAGE_SIZE, () => {
        const page = enrichMessages(raw);
        mergeOlderPage(buffer, { messages: page, hasMore: true, before_ts: page[0].createdAt });
      });
    },
    { iterations: 200, warmupIterations: 20, time: 0 },
  );

  const dispatch = makeRouter();
  bench(
    `router: ${EVENTS.toLocaleString('en')} "MESSAGE_CREATE" events into a channel at its live end`,
    () => {
      bufferAtLiveEnd();
      measure('router MESSAGE_CREATE', EVENTS, () => {
        for (const event of liveEvents) dispatch('MESSAGE_CREATE', event);
      });
    },
    { iterations: 10, warmupIterations: 2, time: 0 },
  );
});
