import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { useState, type ReactNode } from 'react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { presenceState, updatePresence } from '../../core/presence.ts';
import { getDefaultAvatar } from './avatar.ts';
import { UserAvatar } from './UserAvatar.tsx';
import { VerifiedBadge } from './VerifiedBadge.tsx';
import { DropSlot, Pager, StatusBanner } from './parts.tsx';
import { railInitials, ServerIcon, ServerIconTile } from './ServerIcon.tsx';
import { placeTip, TooltipHost } from './TooltipHost.tsx';

beforeAll(() => activateBaseLocale());
afterEach(() => {
  cleanup();
  presenceState.presenceMap = {};
});

const withI18n = (node: ReactNode) => render(<I18nProvider i18n={i18n}>{node}</I18nProvider>);

describe('UserAvatar', () => {
  it('shows the generated picture of the same seed when the picture fails, and does not replace that again', () => {
    withI18n(<UserAvatar user={{ id: 'u-7', name: 'Ana', avatarUrl: 'https://cdn.test/broken.png' }} />);
    const img = screen.getByRole('img', { name: 'Ana' }) as HTMLImageElement;
    expect(img.getAttribute('src')).toBe('https://cdn.test/broken.png');
    fireEvent.error(img);
    expect(img.getAttribute('src')).toBe(getDefaultAvatar('u-7'));
    fireEvent.error(img);
    expect(img.getAttribute('src')).toBe(getDefaultAvatar('u-7'));
  });

  it('follows live presence from the store and is a button only with onClick', async () => {
    withI18n(<UserAvatar userId="u-9" user={{ id: 'u-9', name: 'Bo' }} showStatus size="lg" />);
    const root = screen.getByLabelText('User avatar');
    expect(root.getAttribute('data-status')).toBe('offline');
    expect(root.getAttribute('role')).toBeNull();
    expect(root.getAttribute('tabindex')).toBeNull();
    expect(root.style.getPropertyValue('--s')).toBe('48px');
    await act(async () => updatePresence('u-9', { isOnline: true, statusType: 'idle' }));
    expect(root.getAttribute('data-status')).toBe('idle');
  });
});

describe('small parts', () => {
  it('VerifiedBadge renders nothing unless verified', () => {
    const { container } = withI18n(<VerifiedBadge verified={false} />);
    expect(container.innerHTML).toBe('');
    withI18n(<VerifiedBadge verified />);
    expect(screen.getByRole('img', { name: 'Verified server' })).toBeTruthy();
  });

  it('Pager with no pages has both arrows disabled and no page buttons', () => {
    withI18n(<Pager current={1} total={0} go={() => {}} />);
    const nav = screen.getByRole('navigation', { name: 'Pages' });
    const buttons = nav.querySelectorAll('button');
    expect(buttons).toHaveLength(2);
    expect([...buttons].every((b) => b.disabled)).toBe(true);
  });

  it('Pager marks the current page and asks for the next', () => {
    const asked: number[] = [];
    withI18n(<Pager current={10} total={20} go={(p) => asked.push(p)} />);
    expect(screen.getByRole('button', { name: '10' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: 'Next page' }));
    fireEvent.click(screen.getByRole('button', { name: '20' }));
    expect(asked).toEqual([11, 20]);
  });

  it('StatusBanner has a dismiss button only with onDismiss, and a custom icon replaces the default', () => {
    withI18n(
      <StatusBanner variant="error" icon={<i data-testid="own-icon" />}>
        Failed
      </StatusBanner>,
    );
    const banner = screen.getByRole('alert');
    expect(banner.querySelector('button')).toBeNull();
    expect(banner.querySelector('svg')).toBeNull();
    expect(screen.getByTestId('own-icon')).toBeTruthy();
  });

  it('DropSlot takes no room until active', () => {
    const { container, rerender } = render(<DropSlot rowHeight={42} />);
    const slot = container.querySelector('[data-drop-slot="true"]') as HTMLElement;
    expect(slot.style.height).toBe('0px');
    rerender(<DropSlot rowHeight={42} active />);
    expect(slot.style.height).toBe('46px');
  });
});

describe('server icons', () => {
  it.each([
    ['night', 'NI'],
    ['Night Owls Club', 'NO'],
    ['  Night   Owls  ', 'NO'],
    ['', '?'],
    ['😀x', '😀X'],
  ])('rail initials of %j are %j', (name, initials) => {
    expect(railInitials(name)).toBe(initials);
  });

  it('shows a data image in the tile but not in the icon, and keeps a caller’s rounding', () => {
    const server = { id: 's1', name: 'Pixel', icon: 'data:image/png;base64,AAAA' };
    const { container } = render(
      <>
        <ServerIcon server={server} size="sm" className="rounded-full" />
        <ServerIconTile server={server} size={32} />
      </>,
    );
    const [icon, tile] = [...container.children] as HTMLElement[];
    expect(icon.tagName).toBe('DIV');
    expect(icon.className).toContain('ini');
    expect(icon.className).not.toContain('k-server-round');
    expect(tile.tagName).toBe('IMG');
  });
});

describe('tooltip placement', () => {
  const view = { width: 800, height: 600 };
  it.each([
    ['top', 400, 100, { left: 350, top: 70 }],
    ['bottom', 400, 100, { left: 350, top: 100 }],
    // Near the right edge the tooltip ends 8 px from it.
    ['top', 790, 100, { left: 692, top: 70 }],
    ['bottom', 5, 100, { left: 8, top: 100 }],
    ['right', 100, 595, { left: 100, top: 562 }],
  ] as const)('%s at (%i, %i)', (pos, x, y, expected) => {
    expect(placeTip(pos, x, y, 100, 30, view)).toEqual(expected);
  });
});

describe('tooltip and the menu its button opens', () => {
  function MenuButton() {
    const [open, setOpen] = useState(false);
    return (
      <div>
        <button type="button" data-tip="Theme" onClick={() => setOpen((value) => !value)}>
          <span data-testid="glyph">T</span>
        </button>
        {open && (
          <div role="menu">
            <button type="button" role="menuitem">
              Light
            </button>
          </div>
        )}
        <button type="button" data-tip="Other">
          O
        </button>
      </div>
    );
  }
  const tip = () => document.querySelector('[role="tooltip"]');

  it('hides the tooltip when the menu opens and shows none for that button while the menu is open', async () => {
    render(
      <>
        <MenuButton />
        <TooltipHost />
      </>,
    );
    const button = screen.getByRole('button', { name: 'T' });
    fireEvent.mouseOver(button);
    expect(tip()?.textContent).toBe('Theme');

    await act(async () => {
      fireEvent.click(button);
      // The observer reports the added menu in a microtask.
      await Promise.resolve();
    });
    expect(screen.getByRole('menu')).toBeTruthy();
    expect(tip()).toBeNull();
    fireEvent.mouseOver(screen.getByTestId('glyph'));
    expect(tip()).toBeNull();
    // Another anchor still has its tooltip.
    fireEvent.mouseOver(screen.getByRole('button', { name: 'O' }));
    expect(tip()?.textContent).toBe('Other');

    // Once the menu is closed the button's tooltip comes back.
    await act(async () => {
      fireEvent.click(button);
      await Promise.resolve();
    });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.mouseOver(button);
    expect(tip()?.textContent).toBe('Theme');
  });
});
