// The latency button and its popover as the user sees them: the button's name with and without a
// ping, the graph with its min/avg/max line and the span it covers, "Measuring…" with one sample,
// the media server's region, and closing by Escape or a press outside.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nProvider } from '@lingui/react';
import { activateBaseLocale, i18n } from '../../settings/i18n.ts';
import { LatencyIndicator } from './LatencyIndicator.tsx';

beforeAll(() => activateBaseLocale());
afterEach(() => cleanup());

function renderIndicator(history: number[], quality = 'excellent', regionName: string | null = null) {
  const status = { currentPing: history.at(-1) ?? null, pingHistory: history, connectionQuality: quality };
  render(
    <I18nProvider i18n={i18n}>
      <div data-testid="outside" />
      <LatencyIndicator status={status} regionName={regionName} />
    </I18nProvider>,
  );
}

const popover = () => screen.queryByRole('dialog', { name: 'Connection' });

describe('latency indicator', () => {
  it('shows the graph of 40, 60 and 200 ms with its figures and the six seconds it covers', () => {
    renderIndicator([40, 60, 200], 'excellent', 'Frankfurt');
    const button = screen.getByRole('button', { name: 'Connection: 200 ms' });
    expect(button.getAttribute('aria-haspopup')).toBe('dialog');
    expect(button.getAttribute('aria-expanded')).toBe('false');
    expect(button.dataset.tier).toBe('poor');
    fireEvent.click(button);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    const dialog = popover()!;
    expect(dialog.textContent).toContain('Poor connection. Expect stutter.');
    expect(dialog.textContent).toContain('Voice server: Frankfurt');
    expect(screen.getByRole('img', { name: 'Latency over the last minute' })).toBeTruthy();
    expect(screen.getByText('min 40')).toBeTruthy();
    expect(screen.getByText('avg 100')).toBeTruthy();
    expect(screen.getByText('max 200')).toBeTruthy();
    expect(screen.getByText('Last 6 seconds')).toBeTruthy();
    expect(screen.queryByText('Measuring…')).toBeNull();
  });

  it.each([
    ['one sample', [30], 'Connection: 30 ms', 'Connection is fine.', 'Last 2 seconds'],
    ['no sample, quality "good"', [], 'Connection quality', 'Slight delay — still usable.', 'Last 0 seconds'],
  ])('with %s reads "Measuring…" and no figures', (_name, history, name, tierText, span) => {
    renderIndicator(history, 'good');
    fireEvent.click(screen.getByRole('button', { name }));
    const dialog = popover()!;
    expect(dialog.textContent).toContain(tierText);
    expect(screen.getByText('Measuring…')).toBeTruthy();
    expect(screen.queryByText(/^min /)).toBeNull();
    expect(screen.getByText(span)).toBeTruthy();
    expect(dialog.textContent).not.toContain('Voice server');
  });

  it('closes on Escape and on a press outside, and a second press on the button closes it too', () => {
    renderIndicator([20, 25]);
    const button = screen.getByRole('button', { name: 'Connection: 25 ms' });
    fireEvent.click(button);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(popover()).toBeNull();
    fireEvent.click(button);
    fireEvent.pointerDown(screen.getByTestId('outside'));
    expect(popover()).toBeNull();
    fireEvent.click(button);
    fireEvent.pointerDown(popover()!);
    expect(popover()).not.toBeNull();
    fireEvent.click(button);
    expect(popover()).toBeNull();
  });
});
