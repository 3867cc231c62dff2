import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useHeldWhileLeaving, usePresence } from './presence.ts';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Shown({ show, label }: { show: boolean; label: string }) {
  const presence = usePresence(show, 150);
  const text = useHeldWhileLeaving(label, presence);
  if (!presence.mounted) return null;
  return (
    <div data-testid="shown" className={presence.leaving ? 'out' : 'in'} onAnimationEnd={presence.onAnimationEnd}>
      <span data-testid="inner">{text}</span>
    </div>
  );
}

describe('presence', () => {
  it('keeps a leaving element, with what it showed, until its own animation ends', () => {
    const { rerender } = render(<Shown show label="one" />);
    expect(screen.getByTestId('shown').className).toBe('in');
    rerender(<Shown show={false} label="two" />);
    const leaving = screen.getByTestId('shown');
    expect([leaving.className, leaving.textContent]).toEqual(['out', 'one']);
    // A child's animation ending is not the element's.
    fireEvent.animationEnd(screen.getByTestId('inner'));
    expect(screen.queryByTestId('shown')).not.toBeNull();
    fireEvent.animationEnd(leaving);
    expect(screen.queryByTestId('shown')).toBeNull();
  });

  it('comes back when shown again while leaving, and leaves without any animation after its length', () => {
    vi.useFakeTimers();
    const { rerender } = render(<Shown show label="one" />);
    rerender(<Shown show={false} label="one" />);
    rerender(<Shown show label="two" />);
    expect([screen.getByTestId('shown').className, screen.getByTestId('shown').textContent]).toEqual(['in', 'two']);
    rerender(<Shown show={false} label="two" />);
    act(() => vi.advanceTimersByTime(200));
    expect(screen.getByTestId('shown')).not.toBeNull();
    act(() => vi.advanceTimersByTime(100));
    expect(screen.queryByTestId('shown')).toBeNull();
  });
});
