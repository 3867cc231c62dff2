// Record ids. Every id is an opaque decimal string of a 63-bit number: the milliseconds since
// 2024-01-01 UTC in the high bits, then a 12-bit per-process sequence, then 10 random bits.
// Ids made by one process therefore sort by creation time (useful for "before"/"after" paging),
// and ids from separate processes collide only with negligible probability. Clients must treat
// them as text: they do not fit a JavaScript number.
import { randomInt } from "node:crypto";

const EPOCH_MS = 1_704_067_200_000n; // 2024-01-01T00:00:00Z
const SEQUENCE_BITS = 12n;
const RANDOM_BITS = 10n;
const SEQUENCE_MASK = (1n << SEQUENCE_BITS) - 1n;

let lastMs = 0n;
let sequence = 0n;

export function newId(now: number = Date.now()): string {
  let ms = BigInt(now) - EPOCH_MS;
  if (ms < lastMs) ms = lastMs; // the clock stepped back: keep ids increasing
  if (ms === lastMs) {
    sequence = (sequence + 1n) & SEQUENCE_MASK;
    if (sequence === 0n) ms += 1n; // sequence exhausted within this millisecond: borrow the next
  } else {
    sequence = 0n;
  }
  lastMs = ms;
  const random = BigInt(randomInt(1 << Number(RANDOM_BITS)));
  return ((ms << (SEQUENCE_BITS + RANDOM_BITS)) | (sequence << RANDOM_BITS) | random).toString();
}
