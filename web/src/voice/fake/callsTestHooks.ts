// The `calls` section of the end-to-end page hook (test builds only): the media settings, the
// device tests run to their end, and the noise filter's build.
import { snapshot } from 'valtio';
import type { CallsTestHooks } from '../../core/testHooks.types.ts';
import { playMicrophoneRecording, startCameraTest, startEchoTest, startMicrophoneTest, stopCameraTest, stopMicrophoneTest } from '../deviceTests.ts';
import { lastRegionPings } from '../regionProbes.ts';
import { settingsState, updateAudioSettings } from '../settings.ts';
import { Track } from '../roomKinds.ts';
import { livekitState } from '../room.ts';
import { rnnoiseStatus, VelmorMicProcessor } from '../velmorMicProcessor.ts';
import type { FakeRoom } from './FakeRoom.ts';

const plain = <T,>(value: unknown): T => JSON.parse(JSON.stringify(value ?? null)) as T;

const settled = (check: () => boolean) =>
  new Promise<void>((resolve) => {
    const poll = setInterval(() => {
      if (!check()) return;
      clearInterval(poll);
      resolve();
    }, 50);
  });

export function callsTestHooks(): CallsTestHooks {
  return {
    state() {
      const state = snapshot(settingsState);
      return plain({
        testResults: { ...state.testResults, camera: { ...state.testResults.camera, stream: null } },
        isTesting: state.isTesting,
        devicePermissions: state.devicePermissions,
        audioSettings: state.audioSettings,
        regionPings: lastRegionPings,
        noiseFilter: rnnoiseStatus,
      });
    },
    async microphoneTest(stopAfterMs) {
      await startMicrophoneTest();
      if (stopAfterMs !== undefined) setTimeout(stopMicrophoneTest, stopAfterMs);
      await settled(() => !settingsState.isTesting.microphone);
      return plain(settingsState.testResults.microphone);
    },
    async playRecording() {
      const url = settingsState.testResults.microphone.recordingUrl;
      if (!url) return { played: false, duration: null };
      const probe = new Audio(url);
      const duration = await new Promise<number | null>((resolve) => {
        probe.addEventListener('loadedmetadata', () => resolve(Number.isFinite(probe.duration) ? probe.duration : null), { once: true });
        probe.addEventListener('error', () => resolve(null), { once: true });
      });
      return { played: await playMicrophoneRecording(), duration };
    },
    async cameraTest() {
      await startCameraTest();
      const result = plain<Record<string, unknown>>({ ...settingsState.testResults.camera, stream: null });
      stopCameraTest();
      return result;
    },
    async echoTest() {
      await startEchoTest();
      return plain(settingsState.testResults.echo);
    },
    micProcessor() {
      const publication = (livekitState.room as FakeRoom | null)?.localParticipant.getTrackPublication(Track.Source.Microphone);
      const processor = publication?.track.getProcessor?.() as VelmorMicProcessor | undefined;
      return {
        name: processor?.name ?? null,
        filtering: processor instanceof VelmorMicProcessor ? processor.filtering : false,
        gain: processor instanceof VelmorMicProcessor ? processor.options.gain : null,
        build: rnnoiseStatus.build,
        wasmUrl: rnnoiseStatus.wasmUrl,
      };
    },
    forcePlainNoiseFilter(forced) {
      rnnoiseStatus.forcePlain = forced;
    },
    updateAudioSettings: (patch) => updateAudioSettings(patch),
  };
}
