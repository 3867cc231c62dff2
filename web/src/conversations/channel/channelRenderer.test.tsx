// The body a channel gets by its kind: text and announcement channels show
// the text pane; voice and video channels the channel's call view (which asks a
// signed-out page to sign in); the kinds whose views come later say what they are.
import { afterEach, beforeAll, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import type { Channel } from '../../core/records/index.ts';
import { ChannelRenderer } from './ChannelHeader.tsx';

beforeAll(() => activateBaseLocale());
afterEach(cleanup);

const channel = (type: string): Channel => ({ id: 'c1', serverId: 's1', name: 'news', type });

it.each([
  ['text', 'the pane'],
  ['announcement', 'the pane'],
  ['voice', 'Authentication Required'],
  ['video', 'Authentication Required'],
  ['tasks', 'Tasks channel (Coming Soon)'],
  ['mystery', 'Unknown channel type: mystery'],
])('a "%s" channel shows %s', (type, shown) => {
  render(
    <I18nProvider i18n={i18n}>
      <ChannelRenderer channel={channel(type)} renderKey={`channel-c1-${type}`}>
        <p>the pane</p>
      </ChannelRenderer>
    </I18nProvider>,
  );
  expect(screen.getByText(shown)).toBeTruthy();
});
