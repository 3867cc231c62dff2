// The header's mute control: unmutes a muted channel at once, else opens
// "Mute for..." with its durations.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Trans, useLingui } from '@lingui/react/macro';
import { Bell, BellOff } from 'lucide-react';
import { muteChannel, useIsChannelMuted } from '../../core/notifications/index.ts';
import { MENU_ITEM_SELECTOR, moveMenuFocus } from '../../shell/overlays/menuFocus.ts';
import { cx, iconButton, menuItem, menuPanel, showErrorToast, showSuccessToast, useFocusReturnWhile } from '../../shell/ui/index.ts';

const MENU_WIDTH = 176;

/** Where the menu opens: 4 px below the button, kept inside the window. */
export function muteMenuPlace(button: { left: number; bottom: number }, windowWidth: number): { left: number; top: number } {
  const left = button.left + MENU_WIDTH > windowWidth ? windowWidth - 184 : button.left;
  return { left, top: button.bottom + 4 };
}

export function MuteControl({ channelId }: { channelId: string }) {
  const { t } = useLingui();
  const muted = useIsChannelMuted(channelId);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useFocusReturnWhile(place !== null);

  const apply = async (value: string) => {
    setPlace(null);
    const result = await muteChannel(channelId, value);
    if (result.success) showSuccessToast(value === 'unmute' ? t`Channel unmuted` : t`Channel muted`);
    else showErrorToast(result.error || t`Failed to update mute`);
  };

  useEffect(() => {
    if (!place) return;
    menu.current?.querySelector<HTMLElement>(MENU_ITEM_SELECTOR)?.focus();
    const onDown = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node) && !button.current?.contains(event.target as Node)) setPlace(null);
    };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
  }, [place]);

  if (muted) {
    return (
      <button type="button" className={cx(iconButton, 'chan-head__action chan-head__action--on')} aria-label={t`Unmute channel`} data-tip={t`Unmute Channel`} onClick={() => void apply('unmute')}>
        <BellOff size={18} />
      </button>
    );
  }
  const choices: [string, string][] = [
    ['15m', t`15 minutes`],
    ['1h', t`1 hour`],
    ['3h', t`3 hours`],
    ['8h', t`8 hours`],
    ['24h', t`24 hours`],
    ['permanent', t`Until I unmute`],
  ];
  return (
    <>
      <button
        ref={button}
        type="button"
        className={cx(iconButton, 'chan-head__action')}
        aria-label={t`Mute channel`}
        aria-haspopup="menu"
        aria-expanded={place !== null}
        data-tip={t`Mute Channel`}
        onClick={(event) => {
          if (place) return setPlace(null);
          const box = event.currentTarget.getBoundingClientRect();
          setPlace(muteMenuPlace(box, window.innerWidth));
        }}
      >
        <Bell size={18} />
      </button>
      {place
        ? createPortal(
            <div
              ref={menu}
              role="menu"
              aria-label={t`Mute for...`}
              className={cx(menuPanel, 'chan-mute-menu')}
              style={{ position: 'fixed', left: place.left, top: place.top, width: MENU_WIDTH, zIndex: 70 }}
              onKeyDown={(event) => {
                if (event.key === 'Escape') {
                  event.preventDefault();
                  setPlace(null);
                  button.current?.focus();
                  return;
                }
                moveMenuFocus(event.nativeEvent, [...(menu.current?.querySelectorAll<HTMLElement>(MENU_ITEM_SELECTOR) ?? [])]);
              }}
            >
              <div className="chan-mute-menu__title">
                <Trans>Mute for...</Trans>
              </div>
              {choices.map(([value, label]) => (
                <button key={value} type="button" role="menuitem" className={menuItem} onClick={() => void apply(value)}>
                  {label}
                </button>
              ))}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}
