// Voice messages: recording from the microphone in 250 ms slices with a live
// waveform, then re-encoding as 16-bit PCM WAV (the recording is sent as
// captured when that fails).
import { useCallback, useEffect, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';

const RECORDING_TYPES = ['audio/webm;codecs=opus', 'audio/ogg;codecs=opus', 'audio/webm', 'audio/ogg'];
const SLICE_MS = 250;
const WAVE_SAMPLE_MS = 100;
const WAVE_KEEP = 160;
export const WAVE_BARS = 24;

/** A standard 44-byte RIFF header and the interleaved samples, clamped and scaled to 16 bits. */
export function encodeWav(channels: readonly Float32Array[], sampleRate: number): ArrayBuffer {
  const channelCount = channels.length;
  const frames = channelCount > 0 ? channels[0].length : 0;
  const dataBytes = frames * channelCount * 2;
  const buffer = new ArrayBuffer(44 + dataBytes);
  const view = new DataView(buffer);
  const ascii = (offset: number, text: string) => {
    for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
  };
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channelCount, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * channelCount * 2, true);
  view.setUint16(32, channelCount * 2, true);
  view.setUint16(34, 16, true);
  ascii(36, 'data');
  view.setUint32(40, dataBytes, true);
  let offset = 44;
  for (let frame = 0; frame < frames; frame++) {
    for (let channel = 0; channel < channelCount; channel++) {
      const sample = Math.max(-1, Math.min(1, channels[channel][frame]));
      view.setInt16(offset, sample < 0 ? sample * 32768 : sample * 32767, true);
      offset += 2;
    }
  }
  return buffer;
}

/** The name of a voice message: "voice-message-<ms>.wav", or ".ogg" for an ogg recording sent as captured. */
export function voiceFileName(now: number, type: string): string {
  return `voice-message-${now}.${/ogg/i.test(type) ? 'ogg' : 'wav'}`;
}

async function toWav(blob: Blob): Promise<Blob> {
  const context = new AudioContext();
  try {
    const decoded = await context.decodeAudioData(await blob.arrayBuffer());
    const channels = Array.from({ length: decoded.numberOfChannels }, (_, i) => decoded.getChannelData(i));
    return new Blob([encodeWav(channels, decoded.sampleRate)], { type: 'audio/wav' });
  } finally {
    void context.close();
  }
}

/** The recording as a file to send. */
export async function voiceFile(blob: Blob): Promise<File> {
  let out = blob;
  try {
    out = await toWav(blob);
  } catch {
    // Sent as captured.
  }
  const type = out.type || 'audio/wav';
  return new File([out], voiceFileName(Date.now(), type), { type });
}

export type RecorderState = 'idle' | 'recording' | 'paused';

/** Levels of the waveform's bars, from the latest samples (0..1 each). */
export function waveformBars(samples: readonly number[], bars = WAVE_BARS): number[] {
  const recent = samples.slice(-bars);
  return Array.from({ length: bars }, (_, i) => recent[i - (bars - recent.length)] ?? 0);
}

export function useVoiceRecorder(onError: (text: string) => void) {
  const [state, setState] = useState<RecorderState>('idle');
  const [elapsed, setElapsed] = useState(0);
  const [levels, setLevels] = useState<number[]>([]);
  const recorder = useRef<MediaRecorder | null>(null);
  const chunks = useRef<Blob[]>([]);
  const stream = useRef<MediaStream | null>(null);
  const audio = useRef<{ context: AudioContext; analyser: AnalyserNode } | null>(null);
  const timers = useRef<{ clock?: ReturnType<typeof setInterval>; wave?: ReturnType<typeof setInterval> }>({});

  const stopTimers = useCallback(() => {
    clearInterval(timers.current.clock);
    clearInterval(timers.current.wave);
    timers.current = {};
  }, []);
  const startTimers = useCallback(() => {
    stopTimers();
    timers.current.clock = setInterval(() => setElapsed((s) => s + 1), 1000);
    timers.current.wave = setInterval(() => {
      const analyser = audio.current?.analyser;
      if (!analyser) return;
      const data = new Uint8Array(analyser.frequencyBinCount);
      analyser.getByteFrequencyData(data);
      const low = data.slice(0, Math.floor(data.length * 0.6));
      const level = low.reduce((sum, v) => sum + v, 0) / Math.max(1, low.length) / 255;
      setLevels((list) => [...list, level].slice(-WAVE_KEEP));
    }, WAVE_SAMPLE_MS);
  }, [stopTimers]);

  const release = useCallback(() => {
    stopTimers();
    stream.current?.getTracks().forEach((track) => track.stop());
    stream.current = null;
    void audio.current?.context.close();
    audio.current = null;
    recorder.current = null;
    chunks.current = [];
    setState('idle');
    setElapsed(0);
    setLevels([]);
  }, [stopTimers]);

  useEffect(() => release, [release]);

  const start = useCallback(async () => {
    let media: MediaStream;
    try {
      media = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch (error) {
      const name = (error as { name?: string } | null)?.name;
      if (name === 'NotAllowedError' || name === 'SecurityError') onError(t`Microphone access denied. Please allow microphone permissions.`);
      else if (name === 'NotFoundError' || name === 'OverconstrainedError') onError(t`No microphone found. Please connect a microphone.`);
      else onError(t`Failed to start recording.`);
      return;
    }
    try {
      const mimeType = RECORDING_TYPES.find((type) => MediaRecorder.isTypeSupported?.(type));
      const rec = new MediaRecorder(media, mimeType ? { mimeType } : undefined);
      chunks.current = [];
      rec.ondataavailable = (event) => {
        if (event.data.size > 0) chunks.current.push(event.data);
      };
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 512;
      analyser.smoothingTimeConstant = 0.6;
      context.createMediaStreamSource(media).connect(analyser);
      stream.current = media;
      audio.current = { context, analyser };
      recorder.current = rec;
      rec.start(SLICE_MS);
      setState('recording');
      startTimers();
    } catch {
      media.getTracks().forEach((track) => track.stop());
      onError(t`Failed to start recording.`);
    }
  }, [onError, startTimers]);

  const pause = useCallback(() => {
    if (recorder.current?.state !== 'recording') return;
    recorder.current.pause();
    stopTimers();
    setState('paused');
  }, [stopTimers]);

  const resume = useCallback(() => {
    if (recorder.current?.state !== 'paused') return;
    recorder.current.resume();
    startTimers();
    setState('recording');
  }, [startTimers]);

  /** Ends the recording and answers it as a file (null when nothing was recorded). */
  const finish = useCallback(async (): Promise<File | null> => {
    const rec = recorder.current;
    if (!rec) return null;
    const stopped = new Promise<void>((resolve) => rec.addEventListener('stop', () => resolve(), { once: true }));
    rec.stop();
    await stopped;
    const blob = new Blob(chunks.current, { type: rec.mimeType || 'audio/webm' });
    release();
    return blob.size > 0 ? voiceFile(blob) : null;
  }, [release]);

  return { state, elapsed, bars: waveformBars(levels), start, pause, resume, finish, discard: release };
}
