import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_SOUND_URL,
  getSoundPrefs,
  playNotificationSound,
  resetSoundStateForTests,
  setCustomSound,
  setSoundEnabled,
} from './notificationSounds.ts';

/** Audio elements that record their plays and report the next file's duration. */
let played: { src: string; volume: number }[] = [];
let nextDuration: number | 'error' = 1;

class FakeAudio {
  src = '';
  volume = 1;
  preload = '';
  duration = NaN;
  onloadedmetadata: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(src?: string) {
    Object.defineProperty(this, 'src', {
      get: () => this._src,
      set: (value: string) => {
        this._src = value;
        if (!value.startsWith('blob:')) return;
        queueMicrotask(() => {
          if (nextDuration === 'error') this.onerror?.();
          else {
            this.duration = nextDuration;
            this.onloadedmetadata?.();
          }
        });
      },
    });
    this._src = src ?? '';
  }
  _src = '';
  removeAttribute() {}
  play() {
    played.push({ src: this._src, volume: this.volume });
    return Promise.resolve();
  }
}

describe('notification sounds', () => {
  beforeEach(() => {
    played = [];
    nextDuration = 1;
    vi.stubGlobal('Audio', FakeAudio);
    URL.createObjectURL = vi.fn(() => 'blob:sound');
    URL.revokeObjectURL = vi.fn();
    localStorage.clear();
    resetSoundStateForTests();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('merges stored preferences with the defaults and ignores unreadable ones', () => {
    expect(getSoundPrefs()).toEqual({ dm: { enabled: true, fileName: null }, channel: { enabled: true, fileName: null } });
    localStorage.setItem('velmor-notification-sounds', JSON.stringify({ dm: { enabled: false } }));
    expect(getSoundPrefs().dm).toEqual({ enabled: false, fileName: null });
    expect(getSoundPrefs().channel).toEqual({ enabled: true, fileName: null });
    localStorage.setItem('velmor-notification-sounds', '{not json');
    expect(getSoundPrefs().dm.enabled).toBe(true);
  });

  it('plays at 0.6, once per kind within 1500 ms, never when switched off; previews skip both rules', async () => {
    await playNotificationSound('dm');
    vi.setSystemTime(1_001_000); // 1 s later
    await playNotificationSound('dm');
    await playNotificationSound('channel');
    vi.setSystemTime(1_001_500); // 1.5 s after the first
    await playNotificationSound('dm');
    expect(played).toEqual([
      { src: DEFAULT_SOUND_URL, volume: 0.6 },
      { src: DEFAULT_SOUND_URL, volume: 0.6 },
      { src: DEFAULT_SOUND_URL, volume: 0.6 },
    ]);
    setSoundEnabled('channel', false);
    vi.setSystemTime(1_010_000);
    await playNotificationSound('channel');
    expect(played).toHaveLength(3);
    await playNotificationSound('channel', { preview: true });
    await playNotificationSound('channel', { preview: true });
    expect(played).toHaveLength(5);
  });

  it('a failed play still counts for the throttle', async () => {
    vi.stubGlobal(
      'Audio',
      class extends FakeAudio {
        play() {
          return Promise.reject(new Error('autoplay refused'));
        }
      },
    );
    await playNotificationSound('dm');
    vi.stubGlobal('Audio', FakeAudio);
    await playNotificationSound('dm');
    expect(played).toEqual([]);
  });

  it.each([
    ['a file that is not audio', { type: 'image/png', size: 10, duration: 1 as number | 'error' }, 'not-audio'],
    ['one byte over 1 MiB', { type: 'audio/mpeg', size: 1048577, duration: 1 }, 'too-big'],
    ['unreadable metadata', { type: 'audio/mpeg', size: 10, duration: 'error' }, 'unplayable'],
    ['over 6 seconds', { type: 'audio/mpeg', size: 10, duration: 6.01 }, 'too-long'],
    ['an endless stream', { type: 'audio/mpeg', size: 10, duration: Infinity }, 'too-long'],
  ])('refuses %s', async (_name, file, error) => {
    nextDuration = file.duration as number | 'error';
    const blob = new File([new Uint8Array(file.size)], 'chime.mp3', { type: file.type });
    expect(await setCustomSound('dm', blob)).toBe(error);
    expect(getSoundPrefs().dm.fileName).toBeNull();
  });

  it('a file of exactly 1 MiB and 6 s passes the checks (and then needs the database)', async () => {
    nextDuration = 6;
    const blob = new File([new Uint8Array(1048576)], 'chime.mp3', { type: 'audio/mpeg' });
    // jsdom has no IndexedDB: the file passes every check and fails only at storing it.
    expect(await setCustomSound('dm', blob)).toBe('storage');
  });
});
