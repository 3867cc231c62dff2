// The on/off switch of every setting. Stateless: it shows `checked` and asks
// its owner to change it.
import { useId } from 'react';
import { cx } from './controls.ts';

export interface ToggleProps {
  checked: boolean;
  onChange: (next: boolean) => void;
  disabled?: boolean;
  /** Accessible name; not shown. */
  label?: string;
  id?: string;
  className?: string;
}

export function Toggle({ checked, onChange, disabled = false, label, id, className = '' }: ToggleProps) {
  const generated = useId();
  return (
    <button
      type="button"
      role="switch"
      id={id ?? generated}
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={cx('k-toggle', className)}
      onClick={() => onChange(!checked)}
    >
      <span className="k-toggle-knob" aria-hidden="true" />
    </button>
  );
}
