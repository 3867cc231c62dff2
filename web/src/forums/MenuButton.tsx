// A button that opens a small menu of actions or choices. Opening focuses the
// checked item (else the first); arrows cycle, Escape closes and returns the
// focus to the trigger, Tab and a press outside close, and choosing an item
// closes, refocuses the trigger and then runs the item.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { cx, menuItem, menuItemDanger, menuPanel } from '../shell/ui/index.ts';

export interface MenuButtonItem {
  key: string;
  icon?: ReactNode;
  label: ReactNode;
  onSelect: () => void;
  checked?: boolean;
  destructive?: boolean;
}

export interface MenuButtonProps {
  label: ReactNode;
  ariaLabel: string;
  items: readonly MenuButtonItem[];
  className?: string;
  title?: string;
}

export function MenuButton({ label, ariaLabel, items, className, title }: MenuButtonProps) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const itemRefs = useRef<(HTMLButtonElement | null)[]>([]);

  useEffect(() => {
    if (!open) return;
    const start = Math.max(0, items.findIndex((item) => item.checked));
    itemRefs.current[start]?.focus();
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!panel.current?.contains(target) && !trigger.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open, items]);

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    const index = itemRefs.current.findIndex((el) => el === document.activeElement);
    const count = items.length;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      itemRefs.current[(index + step + count) % count]?.focus();
    } else if (event.key === 'Tab') {
      close(false);
    }
  };

  const anyChecked = items.some((item) => item.checked !== undefined);
  return (
    <div className="forum-menu">
      <button
        ref={trigger}
        type="button"
        className={className}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={ariaLabel}
        title={title}
        onClick={() => setOpen((value) => !value)}
      >
        {label}
      </button>
      {open ? (
        <div ref={panel} role="menu" className={cx(menuPanel, 'forum-menu__panel')} onKeyDown={onKeyDown}>
          {items.map((item, i) => (
            <button
              key={item.key}
              ref={(el) => {
                itemRefs.current[i] = el;
              }}
              type="button"
              role={anyChecked && item.checked !== undefined ? 'menuitemradio' : 'menuitem'}
              aria-checked={item.checked === undefined ? undefined : item.checked}
              tabIndex={-1}
              className={item.destructive ? menuItemDanger : menuItem}
              onClick={() => {
                close(true);
                item.onSelect();
              }}
            >
              {item.icon}
              {item.label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
