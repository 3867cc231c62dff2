import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../../settings/i18n.ts';
import type { Server } from '../../../core/records/index.ts';
import { ModerationSettings } from './ModerationSettings.tsx';

beforeAll(() => activateBaseLocale());
afterEach(cleanup);

const server = { id: 's1', name: 'Guild', verificationLevel: 0, explicitContentFilter: 2 } as unknown as Server;

describe('moderation radio cards', () => {
  it('moves the choice with the arrow keys, wrapping around, and keeps only the checked card focusable', () => {
    let dirty = false;
    render(
      <I18nProvider i18n={i18n}>
        <ModerationSettings server={server} nudge={0} onDirtyChange={(value) => {
          dirty = value;
        }} />
      </I18nProvider>,
    );
    const group = screen.getByRole('radiogroup', { name: 'Verification Level' });
    const card = (name: RegExp) => screen.getAllByRole('radio', { name }).find((node) => group.contains(node))!;
    expect(card(/^None/).getAttribute('aria-checked')).toBe('true');
    fireEvent.keyDown(card(/^None/), { key: 'ArrowUp' });
    expect(card(/^High/).getAttribute('aria-checked')).toBe('true');
    expect(document.activeElement).toBe(card(/^High/));
    expect([...group.querySelectorAll('[role=radio]')].map((node) => node.getAttribute('tabindex'))).toEqual(['-1', '-1', '-1', '0']);
    fireEvent.keyDown(card(/^High/), { key: 'ArrowRight' });
    expect(card(/^None/).getAttribute('aria-checked')).toBe('true');
    fireEvent.keyDown(card(/^None/), { key: 'ArrowDown' });
    expect(card(/^Low/).getAttribute('aria-checked')).toBe('true');
    expect(dirty).toBe(true);
    // The content filter keeps its own choice.
    const filter = screen.getByRole('radiogroup', { name: 'Explicit Content Filter' });
    expect(filter.querySelector('[aria-checked=true]')?.textContent).toContain('Scan all images');
  });
});
