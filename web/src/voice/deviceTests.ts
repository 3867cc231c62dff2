// The device tests of the audio and video settings: the microphone's level and a recording to play
// back, a tone per ear on the speakers, the camera's resolution, and the echo test, which plays a
// short tone on the speakers and listens for it on the microphone.
import { ref } from 'valtio';
import { logger } from '../core/logger.ts';
import { resolveActiveDeviceId, settingsState } from './settings.ts';

const log = logger('DeviceTests');

export const MIC_TEST_MS = 5000;
export const SPEAKER_TEST_MS = 3000;
// The tone sits between the harmonics of the fake capture device's 400 Hz beep, and lasts far
// longer than that 20 ms beep: only a sound heard for `sustainMs` on end counts as the tone.
export const ECHO = { captureMs: 3000, toneHz: 2400, toneStartMs: 300, toneMs: 300, sustainMs: 80, fftSize: 2048, minDb: -70, overNeighboursDb: 15 } as const;

const selectedInput = () => {
  const id = resolveActiveDeviceId('audioinput');
  return id && id !== 'default' ? { deviceId: { exact: id } } : {};
};

function micConstraints(): MediaTrackConstraints {
  const audio = settingsState.audioSettings;
  return { ...selectedInput(), echoCancellation: audio.echoCancellation, noiseSuppression: audio.noiseSuppression, autoGainControl: audio.autoGainControl };
}

async function toSelectedOutput(element: HTMLAudioElement): Promise<void> {
  const id = resolveActiveDeviceId('audiooutput');
  const sink = element as HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };
  if (id && id !== 'default' && sink.setSinkId) await sink.setSinkId(id).catch((error: unknown) => log.warn('Output device not available for the test:', error));
}

const speakerGain = () => {
  const volume = settingsState.audioSettings.speakerVolume;
  return Math.min(100, Math.max(0, Number.isFinite(volume) ? volume : 100)) / 100;
};

/** 16-bit mono PCM in a WAV container. */
export function encodeWav(samples: Float32Array, sampleRate: number): Blob {
  return new Blob([wavBytes(samples, sampleRate)], { type: 'audio/wav' });
}

export function wavBytes(samples: Float32Array, sampleRate: number): ArrayBuffer {
  const buffer = new ArrayBuffer(44 + samples.length * 2);
  const view = new DataView(buffer);
  const text = (offset: number, value: string) => [...value].forEach((c, i) => view.setUint8(offset + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples.length * 2, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, samples.length * 2, true);
  samples.forEach((sample, i) => view.setInt16(44 + i * 2, Math.max(-1, Math.min(1, sample)) * 0x7fff, true));
  return buffer;
}

/** The level of a byte spectrum: its mean over 255, in percent. */
export const spectrumLevel = (data: Uint8Array): number => Math.round((data.reduce((sum, value) => sum + value, 0) / data.length / 255) * 100);

// --- microphone ----------------------------------------------------------------------------------

let micStop: (() => void) | null = null;

export async function startMicrophoneTest(): Promise<void> {
  if (settingsState.isTesting.microphone) return;
  const result = settingsState.testResults.microphone;
  if (result.recordingUrl) URL.revokeObjectURL(result.recordingUrl);
  Object.assign(result, { level: 0, maxLevel: 0, isWorking: false, recordingUrl: null, canPlayback: false, isRecording: true });
  settingsState.isTesting.microphone = true;
  let stream: MediaStream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: micConstraints() });
  } catch (error) {
    Object.assign(result, { isWorking: false, isRecording: false, lastTested: Date.now() });
    settingsState.isTesting.microphone = false;
    throw error;
  }
  const context = new AudioContext();
  const source = context.createMediaStreamSource(stream);
  const analyser = context.createAnalyser();
  analyser.fftSize = 256;
  source.connect(analyser);
  // The recording is taken as raw samples and written as WAV.
  const recorder = context.createScriptProcessor(4096, 1, 1);
  const chunks: Float32Array[] = [];
  recorder.onaudioprocess = (event) => chunks.push(new Float32Array(event.inputBuffer.getChannelData(0)));
  const silent = context.createGain();
  silent.gain.value = 0;
  source.connect(recorder);
  recorder.connect(silent);
  silent.connect(context.destination);
  await context.resume().catch(() => {});
  const data = new Uint8Array(analyser.frequencyBinCount);
  const started = performance.now();
  let frame = 0;
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    micStop = null;
    cancelAnimationFrame(frame);
    recorder.disconnect();
    source.disconnect();
    stream.getTracks().forEach((track) => track.stop());
    const length = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    const samples = new Float32Array(length);
    let offset = 0;
    for (const chunk of chunks) {
      samples.set(chunk, offset);
      offset += chunk.length;
    }
    const url = length > 0 ? URL.createObjectURL(encodeWav(samples, context.sampleRate)) : null;
    void context.close().catch(() => {});
    Object.assign(result, { isRecording: false, recordingUrl: url, canPlayback: url !== null, lastTested: Date.now() });
    settingsState.isTesting.microphone = false;
  };
  micStop = finish;
  const tick = () => {
    if (!settingsState.isTesting.microphone || performance.now() - started >= MIC_TEST_MS) return finish();
    analyser.getByteFrequencyData(data);
    const level = spectrumLevel(data);
    result.level = level;
    result.maxLevel = Math.max(result.maxLevel, level);
    if (level > 5) result.isWorking = true;
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);
  // Animation frames stop in a hidden page; the time limit holds all the same.
  setTimeout(finish, MIC_TEST_MS + 100);
}

export function stopMicrophoneTest(): void {
  settingsState.isTesting.microphone = false;
  micStop?.();
}

/** Plays the last recording on the selected output at the speaker volume; true once it played to its end. */
export async function playMicrophoneRecording(): Promise<boolean> {
  const result = settingsState.testResults.microphone;
  if (!result.recordingUrl) return false;
  const audio = new Audio(result.recordingUrl);
  audio.volume = speakerGain();
  await toSelectedOutput(audio);
  result.isPlayingBack = true;
  try {
    const ended = new Promise<boolean>((resolve) => {
      audio.addEventListener('ended', () => resolve(true), { once: true });
      audio.addEventListener('error', () => resolve(false), { once: true });
    });
    await audio.play();
    return await ended;
  } finally {
    result.isPlayingBack = false;
  }
}

// --- speakers ----------------------------------------------------------------------------------

export async function startSpeakerTest(ear: string = 'left'): Promise<void> {
  if (settingsState.isTesting.speakers) return;
  const result = settingsState.testResults.speakers;
  settingsState.isTesting.speakers = true;
  Object.assign(result, { currentEar: ear, isPlaying: true, level: 0 });
  const context = new AudioContext();
  const oscillator = context.createOscillator();
  oscillator.type = 'sine';
  oscillator.frequency.setValueAtTime(440, context.currentTime);
  oscillator.frequency.exponentialRampToValueAtTime(880, context.currentTime + 2);
  const panner = context.createStereoPanner();
  panner.pan.value = ear === 'left' ? -1 : ear === 'right' ? 1 : 0;
  const gain = context.createGain();
  gain.gain.value = speakerGain() * 0.5;
  const analyser = context.createAnalyser();
  analyser.fftSize = 256;
  const destination = context.createMediaStreamDestination();
  oscillator.connect(panner).connect(gain).connect(analyser).connect(destination);
  const audio = new Audio();
  audio.srcObject = destination.stream;
  await toSelectedOutput(audio);
  oscillator.start();
  oscillator.stop(context.currentTime + 2);
  await audio.play().catch((error: unknown) => log.warn('Speaker test could not play:', error));
  const data = new Uint8Array(analyser.frequencyBinCount);
  const meter = setInterval(() => {
    gain.gain.value = speakerGain() * 0.5;
    analyser.getByteFrequencyData(data);
    result.level = spectrumLevel(data);
  }, 100);
  await new Promise((resolve) => setTimeout(resolve, SPEAKER_TEST_MS));
  clearInterval(meter);
  audio.srcObject = null;
  void context.close().catch(() => {});
  Object.assign(result, {
    isPlaying: false,
    currentEar: null,
    isWorking: true,
    lastTested: Date.now(),
    ...(ear === 'left' ? { leftEar: true } : ear === 'right' ? { rightEar: true } : {}),
  });
  settingsState.isTesting.speakers = false;
}

// --- camera ----------------------------------------------------------------------------------------

export async function startCameraTest(): Promise<void> {
  stopCameraTest();
  const video = settingsState.videoSettings;
  const size = video.preferredResolution === '1080p' ? [1920, 1080] : video.preferredResolution === '720p' ? [1280, 720] : [640, 480];
  const id = resolveActiveDeviceId('videoinput');
  settingsState.isTesting.camera = true;
  const result = settingsState.testResults.camera;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({
      video: {
        ...(id ? { deviceId: { exact: id } } : {}),
        width: { ideal: size[0] },
        height: { ideal: size[1] },
        frameRate: { ideal: video.preferredFrameRate ?? 30 },
        facingMode: video.facingMode,
      },
    });
    const settings = stream.getVideoTracks()[0]?.getSettings() ?? {};
    Object.assign(result, {
      resolution: settings.width && settings.height ? `${settings.width}x${settings.height}` : null,
      frameRate: settings.frameRate ?? null,
      isWorking: true,
      isStreaming: true,
      stream: ref(stream),
      lastTested: Date.now(),
    });
  } catch (error) {
    Object.assign(result, { isWorking: false, isStreaming: false, stream: null, lastTested: Date.now() });
    settingsState.isTesting.camera = false;
    throw error;
  }
}

export function stopCameraTest(): void {
  const result = settingsState.testResults.camera;
  result.stream?.getTracks().forEach((track) => track.stop());
  Object.assign(result, { isStreaming: false, stream: null });
  settingsState.isTesting.camera = false;
}

// --- echo ----------------------------------------------------------------------------------------

/** Whether the spectrum (in dB) holds the tone: loud enough and well above the bins around it. */
export function toneHeard(spectrum: Float32Array, bin: number): boolean {
  const peak = Math.max(spectrum[bin - 1] ?? -Infinity, spectrum[bin] ?? -Infinity, spectrum[bin + 1] ?? -Infinity);
  if (!(peak > ECHO.minDb)) return false;
  const around: number[] = [];
  for (let offset = 6; offset <= 20; offset += 1) around.push(spectrum[bin - offset] ?? -Infinity, spectrum[bin + offset] ?? -Infinity);
  const finite = around.filter(Number.isFinite);
  const floor = finite.length > 0 ? finite.reduce((sum, value) => sum + value, 0) / finite.length : -Infinity;
  return peak - floor >= ECHO.overNeighboursDb;
}

/**
 * Captures the microphone for 3 s while a short tone plays on the selected output; the tone heard
 * in the capture is the echo, its delay the round trip.
 */
export async function startEchoTest(): Promise<void> {
  if (settingsState.isTesting.echo) return;
  settingsState.isTesting.echo = true;
  const result = settingsState.testResults.echo;
  let stream: MediaStream | null = null;
  const context = new AudioContext();
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: micConstraints() });
    await context.resume().catch(() => {});
    const analyser = context.createAnalyser();
    analyser.fftSize = ECHO.fftSize;
    analyser.smoothingTimeConstant = 0;
    context.createMediaStreamSource(stream).connect(analyser);
    const bin = Math.round(ECHO.toneHz / (context.sampleRate / ECHO.fftSize));
    const spectrum = new Float32Array(analyser.frequencyBinCount);

    const oscillator = context.createOscillator();
    oscillator.frequency.value = ECHO.toneHz;
    const gain = context.createGain();
    gain.gain.value = Math.max(0.05, speakerGain() * 0.5);
    const output = context.createMediaStreamDestination();
    oscillator.connect(gain).connect(output);
    const audio = new Audio();
    audio.srcObject = output.stream;
    await toSelectedOutput(audio);
    await audio.play().catch((error: unknown) => log.warn('Echo test tone could not play:', error));

    const started = performance.now();
    const toneAt = context.currentTime + ECHO.toneStartMs / 1000;
    oscillator.start(toneAt);
    oscillator.stop(toneAt + ECHO.toneMs / 1000);
    const toneStart = started + ECHO.toneStartMs;
    let firstHeard: number | null = null;
    const heardAt = await new Promise<number | null>((resolve) => {
      const poll = setInterval(() => {
        const now = performance.now();
        if (now >= toneStart) {
          analyser.getFloatFrequencyData(spectrum);
          if (!toneHeard(spectrum, bin)) firstHeard = null;
          else if (firstHeard === null) firstHeard = now;
          else if (now - firstHeard >= ECHO.sustainMs) {
            clearInterval(poll);
            resolve(firstHeard);
            return;
          }
        }
        if (now - started >= ECHO.captureMs) {
          clearInterval(poll);
          resolve(null);
        }
      }, 10);
    });
    audio.srcObject = null;
    Object.assign(result, { roundTripTime: heardAt === null ? null : Math.round(heardAt - toneStart), hasEcho: heardAt !== null, lastTested: Date.now() });
  } finally {
    stream?.getTracks().forEach((track) => track.stop());
    void context.close().catch(() => {});
    settingsState.isTesting.echo = false;
  }
}
