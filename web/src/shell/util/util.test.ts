import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import toast from 'react-hot-toast';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { safeReturnPath } from './safeReturnPath.ts';
import { consumeUnderageSignout, isUnderage, isValidBirthYear, markUnderageSignout } from './birthYear.ts';
import { copyToClipboard } from './clipboard.ts';

beforeAll(() => activateBaseLocale());

describe('safeReturnPath', () => {
  it.each([
    ['/channels/1/2?x=1#m', '/channels/1/2?x=1#m'],
    ['/a/../b?x#y', '/b?x#y'],
    ['/a/./b/%2e%2e/c', '/a/c'],
    ['/caf\u00e9', '/caf%C3%A9'],
    ['/', '/'],
  ])('%j answers %j', (input, expected) => {
    expect(safeReturnPath(input)).toBe(expected);
  });

  it.each([
    [''],
    [null],
    [undefined],
    ['channels'],
    ['//evil.test/x'],
    ['/\\evil.test'],
    ['/a\\b'],
    ['https://evil.test/'],
    ['javascript:alert(1)'],
    ['/a b'],
    ['/a\tb'],
    ['/a\nb'],
    ['/a\u00a0b'],
    ['/a\u2003b'],
    ['/a\u2028b'],
    ['/a\ufeffb'],
    ['/a\u0000b'],
    ['/a\u001fb'],
    ['/a\u007fb'],
    ['/\t/evil.test'],
    // Dot segments that resolve to "//host" or "/\host".
    ['/..//evil.test'],
    ['/.//evil.test'],
    ['/a/..//evil.test'],
    ['/%2e%2e//evil.test'],
    ['/.%2E//evil.test/x?y#z'],
    ['/../\\evil.test'],
    ['/./\\evil.test'],
    ['/a/../\\evil.test'],
    ['/%2e%2e/\\evil.test'],
  ])('refuses %j', (input) => {
    expect(safeReturnPath(input)).toBeNull();
  });
});

describe('birth year', () => {
  const now = new Date('2025-06-15T12:00:00Z');

  it.each([
    [1899, false],
    [1900, true],
    [2025, true],
    [2026, false],
    [1990.5, false],
    [Number.NaN, false],
  ])('%d valid: %s', (year, valid) => {
    expect(isValidBirthYear(year, now)).toBe(valid);
  });

  it('is under age below thirteen years', () => {
    expect(isUnderage(2013, now)).toBe(true);
    expect(isUnderage(2012, now)).toBe(false);
  });

  it('notes an under-age sign-out once', () => {
    markUnderageSignout();
    expect(consumeUnderageSignout()).toBe(true);
    expect(consumeUnderageSignout()).toBe(false);
  });
});

describe('copyToClipboard', () => {
  afterEach(() => {
    toast.remove();
    vi.unstubAllGlobals();
  });

  it('copies through the clipboard and confirms with a success toast', async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const success = vi.spyOn(toast, 'success');
    await copyToClipboard('123', 'User ID copied');
    expect(writeText).toHaveBeenCalledWith('123');
    expect(success).toHaveBeenCalledWith('User ID copied');
  });

  it('falls back to the copy command, and reports failure of both with an error toast', async () => {
    vi.stubGlobal('navigator', { clipboard: { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) } });
    const exec = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { value: exec, configurable: true });
    const success = vi.spyOn(toast, 'success');
    const error = vi.spyOn(toast, 'error');
    await copyToClipboard('abc', 'Copied');
    expect(exec).toHaveBeenCalledWith('copy');
    expect(success).toHaveBeenCalledWith('Copied');
    expect(document.querySelector('textarea')).toBeNull();

    exec.mockImplementation(() => {
      throw new Error('no');
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await copyToClipboard('abc', 'Copied');
    expect(error).toHaveBeenCalledWith("Couldn't copy to the clipboard");
    expect(log).toHaveBeenCalledWith('[copyId]', 'Fallback copy failed:', expect.any(Error));
  });

  it('does nothing with an empty text', async () => {
    const success = vi.spyOn(toast, 'success');
    const error = vi.spyOn(toast, 'error');
    await copyToClipboard('', 'Copied');
    expect(success).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});

describe('developer mode', () => {
  afterEach(() => localStorage.clear());

  it.each([
    ['true', true],
    ['TRUE', false],
    ['1', false],
    [null, false],
  ])('stored %j starts %s', async (stored, enabled) => {
    if (stored !== null) localStorage.setItem('velmor_developer_mode', stored);
    vi.resetModules();
    const { developerModeState } = await import('./developerMode.ts');
    expect(developerModeState.enabled).toBe(enabled);
  });

  it('stores the switch', async () => {
    vi.resetModules();
    const { developerModeState, setDeveloperMode } = await import('./developerMode.ts');
    setDeveloperMode(true);
    expect(developerModeState.enabled).toBe(true);
    expect(localStorage.getItem('velmor_developer_mode')).toBe('true');
    setDeveloperMode(false);
    expect(localStorage.getItem('velmor_developer_mode')).toBe('false');
  });
});
