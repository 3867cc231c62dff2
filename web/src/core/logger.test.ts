import { afterEach, describe, expect, it, vi } from 'vitest';
import { logger, sanitize, scrubText, setLoggedSecret } from './logger.ts';

const JWT = 'eyJhbGciOiJIUzI1NiJ9.eyJ1aWQiOiJ1MSJ9.c2ln_na-ture';

afterEach(() => setLoggedSecret('refreshToken', null));

describe('logger redaction', () => {
  it.each([
    ['Authorization: Bearer abc.DEF-12_3~+/==', 'Authorization: Bearer [REDACTED]'],
    ['header bearer\tabc123', 'header Bearer [REDACTED]'],
    ['GET /socket?JWT=abc.def.ghi&x=1', 'GET /socket?jwt=[REDACTED]&x=1'],
    [`token ${JWT} in a sentence`, 'token [REDACTED] in a sentence'],
    [`"accessToken":"${JWT}"`, '"accessToken":"[REDACTED]"'],
    ['an ordinary sentence about eyJ and keys', 'an ordinary sentence about eyJ and keys'],
    ['refresh with rt_0123456789abcdef failed', 'refresh with [REDACTED] failed'],
  ])('scrubs %j', (input, expected) => {
    setLoggedSecret('refreshToken', 'rt_0123456789abcdef');
    expect(scrubText(input)).toBe(expected);
  });

  it('redacts sensitive fields by name, at any depth', () => {
    const copy = sanitize({
      accessToken: 'a',
      sessionId: 's',
      keyboard: 'k',
      user: { name: 'Ada', password: 'p', note: `sent Bearer ${JWT}` },
      list: [{ otp: '123456', count: 2 }],
      when: new Date(0),
      pattern: /x+/g,
    });
    expect(copy).toEqual({
      accessToken: '[REDACTED]',
      sessionId: '[REDACTED]',
      keyboard: '[REDACTED]',
      user: { name: 'Ada', password: '[REDACTED]', note: 'sent Bearer [REDACTED]' },
      list: [{ otp: '[REDACTED]', count: 2 }],
      when: '1970-01-01T00:00:00.000Z',
      pattern: '/x+/g',
    });
  });

  it('cuts cycles, deep nesting and stack traces', () => {
    const circular: Record<string, unknown> = { name: 'loop' };
    circular.self = circular;
    expect(sanitize(circular)).toEqual({ name: 'loop', self: '[Circular Reference]' });

    const deep: Record<string, unknown> = {};
    let level = deep;
    for (let depth = 1; depth <= 11; depth += 1) {
      level.next = {};
      level = level.next as Record<string, unknown>;
    }
    let printed = sanitize(deep) as Record<string, unknown>;
    for (let depth = 1; depth <= 10; depth += 1) printed = printed.next as Record<string, unknown>;
    expect(printed.next).toBe('[Max depth exceeded]');

    const error = new TypeError(`refresh failed for ${JWT}`);
    expect(sanitize(error)).toEqual({ name: 'TypeError', message: 'refresh failed for [REDACTED]', stack: '[Stack trace hidden in production]' });
  });

  it('prints errors only, with the time and namespace, scrubbed', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const log = logger('Test');
    log.warn('hidden');
    log.debug('hidden');
    log.error('Failed:', { refreshToken: 'x' }, 'Bearer abc');
    expect(warn).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledTimes(1);
    const [prefix, ...rest] = error.mock.calls[0];
    expect(prefix).toMatch(/^\[\d{4}-\d\d-\d\dT[\d:.]+Z\] \[Test\]$/);
    expect(rest).toEqual(['Failed:', { refreshToken: '[REDACTED]' }, 'Bearer [REDACTED]']);
  });
});
