// The blocked-microphone dialog: its texts per environment, opening once per second, the retry
// and the grant that closes it by itself.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '@lingui/react';
import { i18n } from '@lingui/core';
import { activateBaseLocale } from '../settings/i18n.ts';
import { MIC_BLOCKED_EVENT, MicPermissionModal } from './MicPermissionModal.tsx';
import { micDialogTexts, micEnvironment } from './micPermissionTexts.ts';
import { voiceMediaState } from './voiceMediaState.ts';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('../shell/ui/index.ts', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  showSuccessToast: toasts.success,
  showErrorToast: toasts.error,
}));

const UA = {
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 Chrome/102.0 Safari/537.36',
  edge: 'Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0',
  firefox: 'Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0',
};

describe('dialog texts', () => {
  beforeEach(() => activateBaseLocale());
  it.each([
    [true, UA.windows, 'Windows is blocking', 'Open Windows Settings, then Privacy & security, then Microphone', 'Open Windows settings'],
    [true, UA.mac, 'Your system is blocking', 'Open System Settings, then Privacy & Security, then Microphone', 'Open System Settings'],
    [true, UA.linux, 'Your system is blocking', "Check your desktop's privacy settings for microphone access", null],
    [false, UA.firefox, 'Your browser is blocking', 'Click the permissions icon to the left of the address bar', null],
    [false, UA.mac, 'Your browser is blocking', 'Open Safari Settings, then Websites, then Microphone', null],
    [false, UA.edge, 'Your browser is blocking', 'Click the lock icon to the left of the address bar', null],
    [false, UA.linux, 'Your browser is blocking', 'Click the lock icon to the left of the address bar', null],
    [false, 'curl/8', 'Your browser is blocking', 'Click the lock icon to the left of the address bar', null],
  ])('shell %s, %s', (shell, ua, explanation, step, button) => {
    const texts = micDialogTexts(micEnvironment(shell, ua));
    expect(i18n._(texts.explanation)).toContain(explanation);
    expect(i18n._(texts.steps[0])).toBe(step);
    expect(texts.settingsButton ? i18n._(texts.settingsButton) : null).toBe(button);
  });
});

describe('MicPermissionModal', () => {
  let permission: EventTarget & { state: string };
  let getUserMedia: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    activateBaseLocale();
    toasts.success.mockClear();
    permission = Object.assign(new EventTarget(), { state: 'denied' });
    Object.defineProperty(navigator, 'permissions', { configurable: true, value: { query: async () => permission } });
    getUserMedia = vi.fn();
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia } });
    Object.assign(voiceMediaState, { micPermissionGranted: false, selfMute: true, permissionMuted: true });
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  const mount = () =>
    render(
      <I18nProvider i18n={i18n}>
        <MicPermissionModal />
      </I18nProvider>,
    );
  const block = () => act(() => void window.dispatchEvent(new CustomEvent(MIC_BLOCKED_EVENT)));

  it('opens once for events within a second, shows no settings button in a browser, and a failed retry says so', async () => {
    let now = 50_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    mount();
    block();
    expect(screen.getByRole('dialog', { name: 'Microphone blocked' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Settings/i })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Stay muted' }));
    block();
    expect(screen.queryByRole('dialog')).toBeNull();
    getUserMedia.mockRejectedValue(Object.assign(new Error('denied'), { name: 'NotAllowedError' }));
    now += 1000;
    block();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Still blocked — finish the steps above, then try again.');
    getUserMedia.mockResolvedValue({ getTracks: () => [{ stop: vi.fn() }] });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(toasts.success).toHaveBeenCalledWith('Microphone enabled');
    expect(voiceMediaState.micPermissionGranted).toBe(true);
  });

  it('closes by itself when the microphone is granted', async () => {
    mount();
    await act(async () => {});
    block();
    permission.state = 'granted';
    await act(async () => void permission.dispatchEvent(new Event('change')));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(toasts.success).toHaveBeenCalledWith('Microphone access granted');
    expect(voiceMediaState.micPermissionGranted).toBe(true);
  });
});
