import { describe, expect, it, vi } from 'vitest';
import { runSignInHandover, signInHandoverAddress } from './handover.ts';

function address(url: string) {
  const { pathname, search, hash } = new URL(url, 'https://velmor.test');
  return { pathname, search, hash };
}

describe('sign-in handover', () => {
  it.each([
    ['/login', '/auth.html?__p=%2Flogin'],
    ['/login/?next=%2Fapp#top', `/auth.html?__p=${encodeURIComponent('/login/?next=%2Fapp#top')}`],
    ['/oauth2/callback?code=1', `/auth.html?__p=${encodeURIComponent('/oauth2/callback?code=1')}`],
    ['/invite/AbC123?src=mail#join', `/auth.html?__p=${encodeURIComponent('/invite/AbC123?src=mail#join')}`],
    ['/login/x', null],
    ['/login//', null],
    ['/invitex', null],
    ['/invite', null],
    ['/', null],
    ['/servers/1/channels/2', null],
  ])('%s -> %s', (url, expected) => {
    expect(signInHandoverAddress(address(url))).toBe(expected);
  });

  it('replaces the history entry in the web build', () => {
    const replace = vi.fn();
    runSignInHandover({ location: { ...address('/register'), replace } });
    expect(replace).toHaveBeenCalledWith('/auth.html?__p=%2Fregister');
  });

  it('hands nothing over inside the desktop shell', () => {
    const replace = vi.fn();
    runSignInHandover({ __VELMOR__: {}, location: { ...address('/login'), replace } });
    expect(replace).not.toHaveBeenCalled();
  });

  it('swallows failures so the client can still route', () => {
    const location = {
      ...address('/login'),
      replace: () => {
        throw new Error('blocked');
      },
    };
    expect(() => runSignInHandover({ location })).not.toThrow();
  });
});
