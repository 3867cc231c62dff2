import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { authState } from '../../core/auth/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { DocumentTitle, unreadTitle } from './documentTitle.tsx';
import { routeForNotificationClick, routeForPushClick } from './notificationRoutes.ts';
import { clearAtPageLoad, clearSessionStorage, SESSION_KEYS_KEPT_AT_LOAD, SESSION_KEYS_KEPT_AT_USER_CHANGE } from './pageLoadClearing.ts';

afterEach(() => {
  cleanup();
  sessionStorage.clear();
  localStorage.clear();
});

describe('clearing at page load', () => {
  it('keeps the guard keys of session storage and removes the older local caches', () => {
    for (const key of SESSION_KEYS_KEPT_AT_LOAD) sessionStorage.setItem(key, '1');
    sessionStorage.setItem('servers-fetch-attempted', '1');
    sessionStorage.setItem('something-else', '1');
    for (const key of ['collapsed-categories-s1', 'zustand-old', 'kolvan-message-cache', 'kolvan-theme', 'velmor_refresh_token', 'velmor-layout-v1']) {
      localStorage.setItem(key, '1');
    }
    clearAtPageLoad();
    expect(Object.keys(sessionStorage).sort()).toEqual([...SESSION_KEYS_KEPT_AT_LOAD].sort());
    expect(Object.keys(localStorage).sort()).toEqual(['kolvan-theme', 'velmor-layout-v1', 'velmor_refresh_token']);
  });

  it('drops the previous call at a change of user', () => {
    sessionStorage.setItem('velmor-active-call', '{}');
    sessionStorage.setItem('velmor:chunk-reload-attempted', '1');
    clearSessionStorage(SESSION_KEYS_KEPT_AT_USER_CHANGE);
    expect(Object.keys(sessionStorage)).toEqual(['velmor:chunk-reload-attempted']);
  });
});

describe('document title', () => {
  it.each([
    [{ c1: 100 }, {}, '(99+) Velmor'],
    [{ c1: 3 }, { u1: 2 }, '(5) Velmor'],
    [{ c1: 0 }, {}, 'Velmor'],
  ])('%o and %o give %s', (channels, dms, title) => {
    expect(unreadTitle(channels, dms)).toBe(title);
  });

  it('follows the store while signed in and stays when signed out', async () => {
    authState.isAuthenticated = true;
    serverStoreState.unreadCounts = { c1: 100 };
    render(
      <MemoryRouter>
        <DocumentTitle />
      </MemoryRouter>,
    );
    await act(async () => {});
    expect(document.title).toBe('(99+) Velmor');
    authState.isAuthenticated = false;
    serverStoreState.unreadCounts = {};
    await act(async () => {});
    expect(document.title).toBe('(99+) Velmor');
  });
});

describe('notification click routes', () => {
  it.each([
    [{ type: 'dm_message', senderId: 'u_1-A' }, '/dm/u_1-A'],
    [{ type: 'dm_message' }, null],
    [{ type: 'dm_message', senderId: '../settings' }, null],
    [{ type: 'friend_request' }, '/dashboard'],
    [{ type: 'mention', serverId: 's1', channelId: 'c1' }, '/servers/s1/channels/c1'],
    [{ type: 'mention', serverId: 's1', channelId: 'c/1' }, '/servers/s1'],
    [{ type: 'mention', serverId: 'x'.repeat(65) }, null],
    [{ serverId: 's1' }, null],
  ])('%o routes to %s', (detail, route) => {
    expect(routeForNotificationClick(detail)).toBe(route);
  });

  it('takes only plain ids from a push click', () => {
    expect(routeForPushClick({ serverId: 's1', channelId: 'c1' })).toBe('/servers/s1/channels/c1');
    expect(routeForPushClick({ channelId: 'u1' })).toBe('/dm/u1');
    expect(routeForPushClick({ serverId: 's/1', channelId: 'x'.repeat(65) })).toBeNull();
  });
});
