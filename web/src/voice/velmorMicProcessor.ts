// The microphone's processing chain as a track processor of the media SDK: source → optional
// RNNoise node → gain → a media-stream destination whose track is what the room publishes.
import type { RnnoiseWorkletNode } from '@sapphi-red/web-noise-suppressor';
import rnnoiseWorkletUrl from '@sapphi-red/web-noise-suppressor/rnnoiseWorklet.js?url';
import rnnoiseWasmUrl from '@sapphi-red/web-noise-suppressor/rnnoise.wasm?url';
import rnnoiseSimdWasmUrl from '@sapphi-red/web-noise-suppressor/rnnoise_simd.wasm?url';
import type { AudioProcessorOptions, Track, TrackProcessor } from 'livekit-client';
import { logger } from '../core/logger.ts';

const log = logger('MicProcessing');

export const MIC_PROCESSOR_NAME = 'velmor-mic';
export const RNNOISE_SAMPLE_RATE = 48000;

export interface VelmorMicOptions {
  denoise: boolean;
  gain: number;
}

// The smallest module using a 128-bit vector: it validates only where WebAssembly SIMD exists.
const SIMD_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11,
]);

export function simdSupported(): boolean {
  try {
    return typeof WebAssembly !== 'undefined' && WebAssembly.validate(SIMD_PROBE);
  } catch {
    return false;
  }
}

/** Which RNNoise build loaded ("simd" or "plain"), for the page's test hook. */
export const rnnoiseStatus = { build: null as 'simd' | 'plain' | null, wasmUrl: null as string | null, forcePlain: false };

const suppressor = () => import('@sapphi-red/web-noise-suppressor');

let wasm: Promise<ArrayBuffer> | null = null;
function rnnoiseBinary(): Promise<ArrayBuffer> {
  if (!wasm) {
    const simd = !rnnoiseStatus.forcePlain && simdSupported();
    const url = simd ? rnnoiseSimdWasmUrl : rnnoiseWasmUrl;
    // Both URLs are the same build so the library's own detection cannot pick the other one.
    // The library's nodes extend the audio worklet node, so it loads only where one exists.
    wasm = suppressor()
      .then(({ loadRnnoise }) => loadRnnoise({ url, simdUrl: url }))
      .then((binary) => {
      Object.assign(rnnoiseStatus, { build: simd ? 'simd' : 'plain', wasmUrl: new URL(url, location.href).href });
      return binary;
    });
    wasm.catch(() => {
      wasm = null;
    });
  }
  return wasm;
}

const workletsAdded = new WeakMap<BaseAudioContext, Promise<void>>();
function addWorklet(context: AudioContext): Promise<void> {
  let added = workletsAdded.get(context);
  if (!added) {
    added = context.audioWorklet.addModule(rnnoiseWorkletUrl);
    workletsAdded.set(context, added);
    added.catch(() => workletsAdded.delete(context));
  }
  return added;
}

export class VelmorMicProcessor implements TrackProcessor<Track.Kind.Audio, AudioProcessorOptions> {
  readonly name = MIC_PROCESSOR_NAME;
  processedTrack?: MediaStreamTrack;
  readonly options: VelmorMicOptions;
  private source: MediaStreamAudioSourceNode | null = null;
  private denoiser: RnnoiseWorkletNode | null = null;
  private gainNode: GainNode | null = null;
  private destination: MediaStreamAudioDestinationNode | null = null;

  constructor(options: VelmorMicOptions) {
    this.options = { ...options };
  }

  /** Whether the RNNoise node is in the chain. */
  get filtering(): boolean {
    return this.denoiser !== null;
  }

  setGain(gain: number): void {
    this.options.gain = gain;
    if (this.gainNode) this.gainNode.gain.value = gain;
  }

  async init(opts: AudioProcessorOptions): Promise<void> {
    const context = opts.audioContext;
    this.source = context.createMediaStreamSource(new MediaStream([opts.track]));
    let last: AudioNode = this.source;
    if (this.options.denoise) {
      if (context.sampleRate !== RNNOISE_SAMPLE_RATE) {
        log.info(`Noise filter off: audio runs at ${context.sampleRate} Hz, RNNoise needs 48000`);
      } else {
        try {
          const [binary, library] = await Promise.all([rnnoiseBinary(), suppressor(), addWorklet(context)]);
          this.denoiser = new library.RnnoiseWorkletNode(context, { maxChannels: 2, wasmBinary: binary });
          last.connect(this.denoiser);
          last = this.denoiser;
        } catch (error) {
          log.warn('Noise filter could not start — the mic carries on unfiltered:', error);
          this.denoiser = null;
        }
      }
    }
    this.gainNode = context.createGain();
    this.gainNode.gain.value = this.options.gain;
    this.destination = context.createMediaStreamDestination();
    last.connect(this.gainNode);
    this.gainNode.connect(this.destination);
    this.processedTrack = this.destination.stream.getAudioTracks()[0];
  }

  async restart(opts: AudioProcessorOptions): Promise<void> {
    await this.destroy();
    await this.init(opts);
  }

  async destroy(): Promise<void> {
    for (const node of [this.source, this.denoiser, this.gainNode, this.destination]) {
      try {
        node?.disconnect();
      } catch {
        // Already apart.
      }
    }
    this.denoiser?.destroy();
    this.processedTrack?.stop();
    this.source = this.denoiser = this.gainNode = this.destination = null;
    this.processedTrack = undefined;
  }
}
