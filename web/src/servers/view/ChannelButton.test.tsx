// A channel row against the real permission store: a channel the user may not
// view draws a lock and no badge, and turns so when an overwrite arrives.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { MemoryRouter } from 'react-router';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { installFetch, json, signInAs } from '../../core/testing/fakes.ts';
import { registerPermissionProcessors, resetPermissionStore, setPermissionSeeds } from '../../core/permissions/index.ts';
import type { Processor } from '../../core/router/index.ts';
import { serverStoreState } from '../../core/serverStore/index.ts';
import type { Channel } from '../../core/records/index.ts';
import { ChannelButton } from './ChannelButton.tsx';

const channel = (id: string): Channel => ({ id, serverId: 's1', name: id, type: 'text' });

/** The realtime processors' handling of an event, as the event router runs it. */
async function deliver(event: string, payload: unknown): Promise<void> {
  const handlers: Processor[] = [];
  registerPermissionProcessors({ on: (name: string, handler: Processor) => name === event && handlers.push(handler) });
  for (const handler of handlers) await handler(payload, { userId: 'me' });
}

beforeAll(() => activateBaseLocale());
beforeEach(async () => {
  resetPermissionStore();
  await signInAs('me');
  installFetch(() => json({}));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  setPermissionSeeds({ s1: { ownerId: 'other' } });
  serverStoreState.unreadCounts = { secret: 5, open: 5 };
  serverStoreState.mentionCounts = { secret: 2 };
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  serverStoreState.unreadCounts = {};
  serverStoreState.mentionCounts = {};
});

const row = (id: string) => screen.getAllByTestId('channel-row').find((element) => element.dataset.channelId === id)!;
const looks = (id: string) => ({ lock: !!row(id).querySelector('.lucide-lock'), badge: row(id).querySelector('[data-testid=channel-badge]')?.textContent ?? null });

describe('channel row', () => {
  it('turns into a lock without a badge when an overwrite takes the channel from the user', async () => {
    render(
      <MemoryRouter>
        <I18nProvider i18n={i18n}>
          <ChannelButton channel={channel('secret')} serverId="s1" isSelected={false} onClick={() => {}} />
          <ChannelButton channel={channel('open')} serverId="s1" isSelected={false} onClick={() => {}} />
        </I18nProvider>
      </MemoryRouter>,
    );
    expect(looks('secret')).toEqual({ lock: false, badge: '5' });
    await act(() =>
      deliver('PERMISSION_UPDATE', {
        serverId: 's1',
        type: 'channel_overwrites',
        reason: 'channel_permissions_updated',
        myRoleIds: [],
        channelOverwrites: { secret: [{ type: 'role', targetId: '@everyone', allow: 0, deny: 1 }] },
      }),
    );
    expect(looks('secret')).toEqual({ lock: true, badge: null });
    expect(looks('open')).toEqual({ lock: false, badge: '5' });
  });
});
