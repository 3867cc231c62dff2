// Keeps the published microphone's processing in line with the settings: the noise filter for
// the "strong" mode and the microphone volume as a gain, one sync after another.
import { Track } from './roomKinds.ts';
import { logger } from '../core/logger.ts';
import { noiseSuppressionMode, type NoiseSuppressionMode } from './settings.ts';
import { MIC_PROCESSOR_NAME, VelmorMicProcessor } from './velmorMicProcessor.ts';

export { noiseSuppressionMode };

const log = logger('MicProcessing');

export const CONTEXT_RESUME_WAIT_MS = 500;

export type MicProcessingPlan = { action: 'remove' } | { action: 'gain'; gain: number } | { action: 'replace'; denoise: boolean; gain: number };

/** The gain of a microphone volume (0 to 200 %), 1 when the volume is no number. */
export function micGain(volume: unknown): number {
  const value = typeof volume === 'number' && Number.isFinite(volume) ? volume : 100;
  return Math.min(2, Math.max(0, value / 100));
}

/** What a sync does to a track, given the processor it carries. */
export function planMicProcessing(current: { name?: string; options?: { denoise: boolean } } | undefined, mode: NoiseSuppressionMode, volume: unknown): MicProcessingPlan {
  const denoise = mode === 'strong';
  const gain = micGain(volume);
  if (!denoise && gain === 1) return { action: 'remove' };
  if (current?.name === MIC_PROCESSOR_NAME && current.options?.denoise === denoise) return { action: 'gain', gain };
  return { action: 'replace', denoise, gain };
}

interface ProcessableTrack {
  mediaStreamTrack?: MediaStreamTrack;
  getProcessor(): { name?: string; options?: { denoise: boolean } } | undefined;
  setProcessor(processor: VelmorMicProcessor): Promise<void>;
  stopProcessor(): Promise<void>;
  setAudioContext(context: AudioContext | undefined): Promise<void> | void;
}

interface ProcessableRoom {
  state: string;
  localParticipant: { getTrackPublication(source: Track.Source): { track?: unknown } | undefined };
}

let sharedContext: AudioContext | null = null;

function obtainContext(): AudioContext {
  if (sharedContext && sharedContext.state !== 'closed') return sharedContext;
  try {
    sharedContext = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
  } catch {
    sharedContext = new AudioContext({ latencyHint: 'interactive' });
  }
  return sharedContext;
}

async function runningContext(): Promise<AudioContext | null> {
  const context = obtainContext();
  if (context.state !== 'running') {
    await Promise.race([context.resume().catch(() => {}), new Promise((resolve) => setTimeout(resolve, CONTEXT_RESUME_WAIT_MS))]);
  }
  return (context.state as string) === 'running' ? context : null;
}

let deferred = false;
function retryOnGesture(room: ProcessableRoom, settings: { mode: NoiseSuppressionMode; volume: unknown }): void {
  if (deferred) return;
  deferred = true;
  const retry = () => {
    window.removeEventListener('pointerdown', retry, true);
    window.removeEventListener('keydown', retry, true);
    deferred = false;
    void syncMicProcessing(room, settings);
  };
  window.addEventListener('pointerdown', retry, true);
  window.addEventListener('keydown', retry, true);
}

async function sync(room: ProcessableRoom, settings: { mode: NoiseSuppressionMode; volume: unknown }): Promise<void> {
  if (room.state !== 'connected') return;
  const track = room.localParticipant.getTrackPublication(Track.Source.Microphone)?.track as ProcessableTrack | undefined;
  if (!track || track.mediaStreamTrack?.readyState !== 'live') return;
  const current = track.getProcessor();
  const plan = planMicProcessing(current, settings.mode, settings.volume);
  if (plan.action === 'remove') {
    if (current) await track.stopProcessor();
    return;
  }
  if (plan.action === 'gain') {
    (current as unknown as VelmorMicProcessor).setGain(plan.gain);
    return;
  }
  const context = await runningContext();
  if (!context) {
    log.info('Mic processing deferred: audio context not running yet');
    retryOnGesture(room, settings);
    return;
  }
  await track.setAudioContext(context);
  await track.setProcessor(new VelmorMicProcessor({ denoise: plan.denoise, gain: plan.gain }));
  log.info(`Mic processing: ${plan.denoise ? 'noise filter + ' : ''}volume ${Math.round(plan.gain * 100)}%`);
}

let chain: Promise<void> = Promise.resolve();
/** Brings the published microphone's processing in line with the mode and volume. */
export function syncMicProcessing(room: ProcessableRoom, settings: { mode: NoiseSuppressionMode; volume: unknown }): Promise<void> {
  chain = chain.then(() => sync(room, settings)).catch((error: unknown) => log.warn('Mic processing sync failed:', error));
  return chain;
}

/** Closes the shared processing audio context (at every device reset). */
export function disposeMicProcessing(): void {
  const context = sharedContext;
  sharedContext = null;
  if (context && context.state !== 'closed') void context.close().catch(() => {});
}
