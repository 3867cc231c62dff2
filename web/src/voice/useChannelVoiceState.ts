// Who sits in each voice channel of a server, for views: a snapshot of the
// voice-state store's entry for that server. Views import it from here (the
// store's module importing it back would close an import circle).
import { useSnapshot } from 'valtio';
import type { VoiceState } from '../core/records/index.ts';
import { voiceState } from './index.ts';

const NO_CHANNELS: Record<string, Record<string, VoiceState>> = {};

/** Who sits in each voice channel of a server: channel id, then user id (empty while nothing is known). */
export function useChannelVoiceState(serverId: string): Record<string, Record<string, VoiceState>> {
  return (useSnapshot(voiceState).voiceStates[serverId] as Record<string, Record<string, VoiceState>> | undefined) ?? NO_CHANNELS;
}
