import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/index.ts';
import { createEmojiResolver } from './resolver.ts';
import { checkEmojiFile, normalizeEmojiName, personalEmojiToken, writeErrorText } from './personalEmoji.ts';
import { emojiState, getEmojiByName, getEmojiById } from './serverEmoji.ts';
import { applySuggestion, detectTrigger, gifSendUrl } from './suggestions.ts';

describe('emoji resolver', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('asks in batches of at most 100, each after the 16 ms wait', async () => {
    const calls: string[][] = [];
    const resolver = createEmojiResolver(async (ids) => {
      calls.push(ids);
      return ids.slice(1).map((id) => ({ id, name: `n${id}`, url: `/u/${id}` }));
    });
    for (let i = 0; i < 250; i++) resolver.request(`e${i}`);
    await vi.advanceTimersByTimeAsync(15);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(calls.map((ids) => ids.length)).toEqual([100, 100, 50]);
    expect(calls[0][0]).toBe('e0');
    // The omitted id is known as unknown and not asked again.
    expect(resolver.state.resolved.e0).toBeNull();
    expect(resolver.state.resolved.e1).toMatchObject({ name: 'ne1', animated: false });
    resolver.request('e0');
    await vi.advanceTimersByTimeAsync(100);
    expect(calls).toHaveLength(3);
  });

  it('backs off 2, 5, 15 then 60 s after failures, and one success resets it', async () => {
    let fail = true;
    const times: number[] = [];
    const resolver = createEmojiResolver(async (ids) => {
      times.push(Date.now());
      if (fail) throw new ApiError('HTTP 500', 500);
      return ids.map((id) => ({ id, name: id, url: `/u/${id}` }));
    });
    // The resolver does not re-queue failed ids: a waiting view asks again once `retries` rises.
    const askAndRun = async (id: string) => {
      resolver.request(id);
      await vi.advanceTimersToNextTimerAsync();
      await vi.advanceTimersByTimeAsync(0);
    };
    for (let round = 0; round < 6; round++) await askAndRun(`r${round}`);
    const gaps = times.slice(1).map((time, i) => time - times[i]);
    expect(gaps).toEqual([2000, 5000, 15000, 60000, 60000]);
    expect(resolver.state.retries).toBe(6);
    expect(resolver.state.resolved.r0).toBeUndefined();
    fail = false;
    await askAndRun('ok1');
    expect(resolver.state.resolved.ok1).toMatchObject({ id: 'ok1', url: '/u/ok1' });
    const at = Date.now();
    await askAndRun('ok2');
    expect(times.at(-1)! - at).toBe(16);
  });

  it('turns itself off after a 404', async () => {
    const fetch = vi.fn(async () => {
      throw new ApiError('Not found', 404, { error: 'Not found' });
    });
    const resolver = createEmojiResolver(fetch);
    resolver.request('a');
    await vi.advanceTimersByTimeAsync(20);
    resolver.request('b');
    await vi.advanceTimersByTimeAsync(100_000);
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});

describe('personal emoji rules', () => {
  it.each([
    ['party time!', 'party_time_'],
    ['ok_2', 'ok_2'],
    ['x'.repeat(40), 'x'.repeat(32)],
  ])('normalises the name %j to %j', (typed, name) => {
    expect(normalizeEmojiName(typed)).toBe(name);
  });

  it.each([
    ['a.png', 300 * 1024, { ok: false, reason: 'still-size' }],
    ['a.PNG', 256 * 1024, { ok: true }],
    ['a.gif', 9 * 1024 * 1024, { ok: true }],
    ['a.gif', 11 * 1024 * 1024, { ok: false, reason: 'animated-size' }],
    ['a.svg', 10, { ok: false, reason: 'type' }],
    ['png', 10, { ok: false, reason: 'type' }],
  ])('checks %s of %i bytes', (name, size, result) => {
    expect(checkEmojiFile({ name, size })).toEqual(result);
  });

  it.each([
    [new ApiError('HTTP 500', 500, {}), ''],
    [new ApiError('  ', 400, {}), ''],
    [new ApiError('Name taken', 409), ''],
    [new ApiError(' Name taken ', 409, { error: 'Name taken' }), 'Name taken'],
    [new Error('offline'), ''],
  ])('maps a failure to its text (%#)', (error, text) => {
    expect(writeErrorText(error)).toBe(text);
  });

  it('writes tokens', () => {
    expect(personalEmojiToken({ id: '9', name: 'cat', animated: true })).toBe('<a:cat:9>');
    expect(personalEmojiToken({ id: '9', name: 'cat' })).toBe('<:cat:9>');
  });
});

describe('server emoji lookups', () => {
  it('answers the first server met for a name shared by two lists', () => {
    emojiState.serverEmojis = {
      one: [{ id: '1', serverId: 'one', name: 'wave', url: '/1', animated: false }],
      two: [{ id: '2', serverId: 'two', name: 'wave', url: '/2', animated: false }],
    };
    expect(getEmojiByName('wave')?.serverId).toBe('one');
    expect(getEmojiById('2')?.serverId).toBe('two');
    emojiState.serverEmojis = { ...emojiState.serverEmojis, one: [] };
    expect(getEmojiByName('wave')?.serverId).toBe('two');
  });
});

describe('suggestion triggers', () => {
  it.each([
    [':)', null],
    [':s', null],
    [':sm', { type: 'emoji', query: 'sm', position: 0 }],
    ['hi :sm', { type: 'emoji', query: 'sm', position: 3 }],
    ['a#', null],
    ['#', { type: 'channel', query: '', position: 0 }],
    ['see #gen', { type: 'channel', query: 'gen', position: 4 }],
    ['#!', { type: 'voice-channel', query: '', position: 0 }],
    ['@an', { type: 'mention', query: 'an', position: 0 }],
    ['mail a@b', null],
    ['/gif', { type: 'command', query: 'gif', position: 0 }],
    ['/gif cat', null],
  ])('%j gives %j', (text, trigger) => {
    expect(detectTrigger(text)).toEqual(trigger);
  });

  it('replaces the trigger with the insert text and a space and puts the caret after it', () => {
    const text = 'hello @an and more';
    expect(applySuggestion(text, { position: 6 }, 9, '<@42>')).toEqual({ text: 'hello <@42>  and more', caret: 12 });
  });

  it.each([
    [{ media_formats: { gif: { url: 'https://media.example/a/b.gif?key=1#x' } } }, 'https://media.example/a/b.gif'],
    [{ media_formats: { mp4: { url: 'https://m.example/c.mp4?x' } } }, 'https://m.example/c.mp4'],
    [{ url: 'not a url' }, 'not a url'],
  ])('sends a GIF as origin and path (%#)', (result, url) => {
    expect(gifSendUrl(result)).toBe(url);
  });
});
