// The ways to earn reputation points: one row per lifetime rule and the daily row, each with where
// it leads.
import { t } from '@lingui/core/macro';
import { useMemo } from 'react';
import { navigateTo } from '../navigation/index.ts';
import { serverStoreState } from '../serverStore/index.ts';
import { MOJO_RULE_KEYS } from './rules.ts';

export interface MojoRow {
  key: string;
  label: string;
  hint: string;
  go: () => void;
}

const DISCOVER = '/dashboard?view=discover';

/** The first voice or video channel of the first server (in server order) that has one. */
export function firstVoiceChannelPath(): string | null {
  for (const server of serverStoreState.servers) {
    const channels = serverStoreState.serverChannels[server.id] ?? [];
    const voice = channels.find((channel) => channel.type === 'voice' || channel.type === 'video');
    if (voice) return `/servers/${server.id}/channels/${voice.id}`;
  }
  return null;
}

export function mojoRows(): { lifetime: MojoRow[]; daily: MojoRow } {
  const discover = () => navigateTo(DISCOVER);
  return {
    lifetime: [
      {
        key: MOJO_RULE_KEYS.FIRST_DM_SENT,
        label: t`Send someone a DM`,
        hint: t`Your first direct message to anyone.`,
        go: () => {
          navigateTo('/dashboard');
          requestAnimationFrame(() => document.querySelector<HTMLInputElement>('.dm-find-input')?.focus());
        },
      },
      {
        key: MOJO_RULE_KEYS.FIRST_FRIEND,
        label: t`Add a friend`,
        hint: t`Lands for both of you when the request is accepted.`,
        go: () => navigateTo('/dashboard?view=friends&tab=search'),
      },
      {
        key: MOJO_RULE_KEYS.FIRST_VOICE_JOIN,
        label: t`Hop into a voice channel`,
        hint: t`The first time you join one, in any server.`,
        go: () => navigateTo(firstVoiceChannelPath() ?? DISCOVER),
      },
      { key: MOJO_RULE_KEYS.FIRST_REACTION_GIVEN, label: t`React to a message`, hint: t`Your first reaction on anybody's message.`, go: discover },
      {
        key: MOJO_RULE_KEYS.FIRST_REACTION_RECEIVED,
        label: t`Post in a server channel`,
        hint: t`Lands the first time someone reacts to something you posted.`,
        go: discover,
      },
      {
        key: MOJO_RULE_KEYS.JOINED_SECOND_SERVER,
        label: t`Join a second server`,
        hint: t`One you chose from an invite, not one you were dropped into.`,
        go: discover,
      },
    ],
    daily: {
      key: MOJO_RULE_KEYS.REACTION_RECEIVED_DAILY,
      label: t`Post something people react to`,
      hint: t`Once a day, however many people react.`,
      go: discover,
    },
  };
}

export function useMojoRows(): { lifetime: MojoRow[]; daily: MojoRow } {
  return useMemo(() => mojoRows(), []);
}
