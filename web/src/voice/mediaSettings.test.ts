// The media settings as stored and repaired, device resolution, the microphone processing
// decisions, and the region probes under fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeWav, spectrumLevel, toneHeard, wavBytes } from './deviceTests.ts';
import { planMicProcessing } from './micProcessing.ts';
import { handleVoiceRegions, probeUrl, setRegionPingSender } from './regionProbes.ts';
import {
  defaultSoundSettings,
  noiseSuppressionMode,
  pickDevice,
  repairStoredSettings,
  resetToDefaults,
  SETTINGS_STORAGE_KEY,
  settingsState,
  updateAudioSettings,
} from './settings.ts';

describe('stored settings repair', () => {
  it.each([
    ['speaker volume null brings both volumes back', { state: { audioSettings: { speakerVolume: null, microphoneVolume: 40, echoCancellation: false } } }, { speakerVolume: 75, microphoneVolume: 75, echoCancellation: true, noiseSuppression: true, autoGainControl: true }],
    ['a missing group gets the defaults that matter', { state: {} }, { speakerVolume: 75, microphoneVolume: 75 }],
    ['stereo becomes mono', { audioSettings: { speakerVolume: 50, microphoneVolume: 60, channelCount: 2 } }, { speakerVolume: 50, microphoneVolume: 60, channelCount: 1 }],
  ])('%s', (_name, stored, expected) => {
    expect(repairStoredSettings(stored).audioSettings).toMatchObject(expected);
  });

  it.each([
    ['Key1', { key: 'KeyT', enabled: false }],
    ['Keyt', { key: 'KeyT', enabled: false }],
    ['KeyA', { key: 'KeyA', enabled: true }],
    ['Space', { key: 'Space', enabled: true }],
  ])('push-to-talk key %s', (key, expected) => {
    expect(repairStoredSettings({ state: { pushToTalk: { key, enabled: true, releaseDelay: 200 } } }).pushToTalk).toMatchObject(expected);
  });

  it('takes only the persisted keys and treats unreadable input as empty', () => {
    const repaired = repairStoredSettings({ state: { selectedAudioInput: 'mic-2', isTesting: { microphone: true }, audioInputDevices: [1] } });
    expect(Object.keys(repaired).sort()).toEqual(['audioSettings', 'selectedAudioInput']);
    expect(repairStoredSettings('not an object')).toEqual({ audioSettings: expect.objectContaining({ speakerVolume: 75 }) });
  });

  it('writes the persisted groups 100 ms after the last change', async () => {
    vi.useFakeTimers();
    try {
      localStorage.removeItem(SETTINGS_STORAGE_KEY);
      await updateAudioSettings({ microphoneVolume: 130 });
      await vi.advanceTimersByTimeAsync(50);
      settingsState.selectedAudioOutput = 'speaker-9';
      await vi.advanceTimersByTimeAsync(99);
      expect(localStorage.getItem(SETTINGS_STORAGE_KEY)).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
      const saved = JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!);
      expect(saved.version).toBe(2);
      expect(Object.keys(saved.state)).toHaveLength(11);
      expect(saved.state).toMatchObject({ selectedAudioOutput: 'speaker-9', audioSettings: { microphoneVolume: 130 } });
    } finally {
      vi.useRealTimers();
    }
  });

  it('resets every group to its defaults but keeps the device selections and push-to-talk', () => {
    const kept = { selectedAudioInput: settingsState.selectedAudioInput, key: settingsState.pushToTalk.key };
    try {
      settingsState.selectedAudioInput = 'mic-3';
      settingsState.pushToTalk.key = 'KeyQ';
      settingsState.audioSettings.microphoneVolume = 140;
      settingsState.soundSettings.volume = 20;
      resetToDefaults();
      expect(settingsState.audioSettings.microphoneVolume).toBe(75);
      expect(settingsState.soundSettings).toEqual(defaultSoundSettings());
      expect(settingsState).toMatchObject({ selectedAudioInput: 'mic-3', pushToTalk: { key: 'KeyQ' } });
    } finally {
      settingsState.selectedAudioInput = kept.selectedAudioInput;
      settingsState.pushToTalk.key = kept.key;
    }
  });
});

describe('device resolution', () => {
  const list = (...ids: string[]) => ids.map((deviceId) => ({ deviceId }));
  it.each([
    ['empty list keeps the selection', [], 'mic-1', 'mic-1'],
    ['empty list without selection', [], null, null],
    ['a present selection', list('default', 'a', 'b'), 'b', 'b'],
    ['an unplugged selection falls to "default"', list('a', 'default'), 'gone', 'default'],
    ['no "default": the first device', list('a', 'b'), 'gone', 'a'],
  ] as const)('%s', (_name, devices, wanted, expected) => {
    expect(pickDevice(devices, wanted)).toBe(expected);
  });
});

describe('microphone processing', () => {
  it.each([
    [{ noiseSuppressionMode: 'standard' }, 'standard'],
    [{ noiseSuppressionMode: 'bogus', noiseSuppression: false }, 'off'],
    [{ noiseSuppression: true }, 'strong'],
    [{}, 'strong'],
  ] as const)('mode of %o is %s', (audio, expected) => {
    expect(noiseSuppressionMode(audio as never)).toBe(expected);
  });

  const velmor = (denoise: boolean) => ({ name: 'velmor-mic', options: { denoise } });
  it.each([
    ['volume 150 is a gain of 1.5', undefined, 'strong', 150, { action: 'replace', denoise: true, gain: 1.5 }],
    ['volume 250 is capped at 2', undefined, 'standard', 250, { action: 'replace', denoise: false, gain: 2 }],
    ['no number counts as 100', undefined, 'strong', Number.NaN, { action: 'replace', denoise: true, gain: 1 }],
    ['100 with "standard" removes', velmor(true), 'standard', 100, { action: 'remove' }],
    ['strong to standard at 75 replaces', velmor(true), 'standard', 75, { action: 'replace', denoise: false, gain: 0.75 }],
    ['volume only keeps the processor', velmor(true), 'strong', 40, { action: 'gain', gain: 0.4 }],
    ['another processor is replaced', { name: 'other', options: { denoise: true } }, 'strong', 75, { action: 'replace', denoise: true, gain: 0.75 }],
  ] as const)('%s', (_name, current, mode, volume, expected) => {
    expect(planMicProcessing(current, mode, volume)).toEqual(expected);
  });
});

describe('region probes', () => {
  const sent: unknown[] = [];
  let answers: Record<string, (number | null)[]>;
  let requested: string[];

  beforeEach(() => {
    vi.useFakeTimers();
    sent.length = 0;
    requested = [];
    setRegionPingSender((event, payload) => sent.push([event, payload]));
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => true });
    // Each region answers its queued delays in turn; null never answers (the 4 s time-out aborts it).
    vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
      requested.push(url);
      const region = new URL(url).hostname.split('.')[0]!;
      const delay = answers[region]!.shift();
      return new Promise((resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        if (delay !== null && delay !== undefined) setTimeout(() => resolve(new Response(null)), delay);
      });
    });
  });

  afterEach(() => {
    handleVoiceRegions({ regions: [] });
    setRegionPingSender(null);
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  const regions = { regions: [{ id: 'A', pingUrl: 'http://a.test/ping' }, { id: 'B', pingUrl: 'http://b.test/ping?x=1' }, { id: 7, pingUrl: 'http://c.test/' }, { id: 'D', pingUrl: 'ftp://d.test/' }] };

  it('reports the fastest timed answer per region and leaves silent regions out', async () => {
    answers = { a: [5, 80, 60, 70], b: [null, null, null, null] };
    handleVoiceRegions(regions);
    await vi.advanceTimersByTimeAsync(2999);
    expect(requested).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1 + 300 + 4000);
    expect(sent).toEqual([['voiceRegionPings', { pings: { A: 60 } }]]);
    expect(requested[0]).toMatch(/^http:\/\/a\.test\/ping\?_=[0-9a-z]+0$/);
    expect(requested.at(-1)).toMatch(/^http:\/\/b\.test\/ping\?x=1&_=[0-9a-z]+0$/);
    expect(requested.filter((url) => url.startsWith('http://b.'))).toHaveLength(1);
  });

  it('skips a region whose warm-up fails even when later requests would answer', async () => {
    answers = { a: [null, 10, 10, 10], b: [3, 30, 20, 25] };
    handleVoiceRegions(regions);
    await vi.advanceTimersByTimeAsync(3000 + 4000 + 200);
    expect(sent).toEqual([['voiceRegionPings', { pings: { B: 20 } }]]);
  });

  it('starts no run offline and one at once when back online; one region stops the repeat', async () => {
    answers = { a: [1, 9, 9, 9, 1, 8, 8, 8], b: [1, 9, 9, 9, 1, 9, 9, 9] };
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false });
    handleVoiceRegions(regions);
    await vi.advanceTimersByTimeAsync(3100);
    expect(requested).toHaveLength(0);
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => true });
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(200);
    expect(sent).toEqual([['voiceRegionPings', { pings: { A: 9, B: 9 } }]]);
    handleVoiceRegions({ regions: [{ id: 'A', pingUrl: 'http://a.test/ping' }] });
    await vi.advanceTimersByTimeAsync(700_000);
    expect(sent).toHaveLength(1);
  });

  it('builds the cache-busting parameter', () => {
    expect(probeUrl('http://x.test/p', 2, 36 * 36)).toBe('http://x.test/p?_=1002');
    expect(probeUrl('http://x.test/p?a=b', 0, 35)).toBe('http://x.test/p?a=b&_=z0');
  });
});

describe('device test helpers', () => {
  const spectrum = (bins: number, peaks: Record<number, number>, floor = -110) => {
    const data = new Float32Array(bins).fill(floor);
    for (const [bin, db] of Object.entries(peaks)) data[Number(bin)] = db;
    return data;
  };
  it.each([
    ['a clear tone on its bin', { 102: -40 }, true],
    ['a tone one bin off', { 103: -45 }, true],
    ['too quiet', { 102: -80 }, false],
    ['broadband noise as loud as the tone', Object.fromEntries(Array.from({ length: 60 }, (_, i) => [75 + i, -45])), false],
    ['a tone elsewhere', { 119: -30 }, false],
  ])('%s', (_name, peaks, heard) => {
    expect(toneHeard(spectrum(1024, peaks as Record<number, number>), 102)).toBe(heard);
  });

  it('writes 16-bit mono WAV and measures a byte spectrum in percent', () => {
    expect(encodeWav(new Float32Array(1), 48000).type).toBe('audio/wav');
    const view = new DataView(wavBytes(new Float32Array([0, 1, -1, 0.5]), 48000));
    expect([view.getUint32(24, true), view.getUint16(34, true), view.getUint32(40, true), view.getInt16(46, true), view.getInt16(48, true)]).toEqual([48000, 16, 8, 32767, -32767]);
    expect(spectrumLevel(new Uint8Array([255, 0, 0, 0]))).toBe(25);
  });
});
