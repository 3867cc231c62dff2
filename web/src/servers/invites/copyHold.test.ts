import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyHold } from './copyHold.ts';

describe('"Copied" label', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it('stays for 2 s after a second copy', () => {
    const shown: boolean[] = [];
    const hold = copyHold((copied) => shown.push(copied));
    hold.copied();
    vi.advanceTimersByTime(1500);
    hold.copied();
    vi.advanceTimersByTime(1999);
    expect(shown.at(-1)).toBe(true);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual([true, true, false]);
  });
});
