import { beforeAll, describe, expect, it } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { ApiError } from './apiFetch.ts';
import { thrownErrorText } from './networkFailure.ts';

beforeAll(() => activateBaseLocale());

describe('the text of a thrown error', () => {
  const NO_ANSWER = 'Could not reach Velmor. Check your connection.';
  it.each([
    ['Chromium without an answer', new TypeError('Failed to fetch'), NO_ANSWER],
    ['Firefox without an answer', new TypeError('NetworkError when attempting to fetch resource.'), NO_ANSWER],
    ['Safari without an answer', new TypeError('Load failed'), NO_ANSWER],
    ["the back end's own message", new ApiError('You are sending messages too fast', 429, { message: 'You are sending messages too fast' }), 'You are sending messages too fast'],
    ['a fault of the client', new TypeError("Cannot read properties of undefined (reading 'id')"), "Cannot read properties of undefined (reading 'id')"],
    ['an error without a message', new Error(''), null],
    ['something not an error', 'Failed to fetch', null],
  ])('%s', (_label, error, expected) => {
    expect(thrownErrorText(error)).toBe(expected);
  });
});
