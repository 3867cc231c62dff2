// The gate of age-restricted channels and channels with terms: shown instead
// of the channel until the user agrees; agreements are remembered per channel
// in local storage.
import { Trans } from '@lingui/react/macro';
import { proxy, useSnapshot } from 'valtio';
import type { Channel, Server } from '../../core/records/index.ts';
import { buttonPrimary, buttonSecondary } from '../../shell/ui/index.ts';

export const TERMS_STORAGE_KEY = 'kolvan:accepted_channels';

export function parseAcceptedChannels(raw: string | null): Record<string, true> {
  if (!raw) return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: Record<string, true> = {};
    for (const [id, value] of Object.entries(parsed)) if (value === true) out[id] = true;
    return out;
  } catch {
    return {};
  }
}

function load(): Record<string, true> {
  try {
    return parseAcceptedChannels(localStorage.getItem(TERMS_STORAGE_KEY));
  } catch {
    return {};
  }
}

export const channelTermsAcceptance = proxy({ accepted: load() });

export function acceptChannelTerms(channelId: string): void {
  channelTermsAcceptance.accepted[channelId] = true;
  try {
    localStorage.setItem(TERMS_STORAGE_KEY, JSON.stringify(channelTermsAcceptance.accepted));
  } catch {
    // Accepted for this page.
  }
}

/** Whether the channel shows the gate to this user. */
export function needsGate(
  channel: Pick<Channel, 'id' | 'termsRequired' | 'isNsfw'>,
  server: (Pick<Server, 'ownerId'> & { additionalAdmins?: unknown; additional_admins?: unknown }) | null,
  userId: string | null,
  accepted: Readonly<Record<string, true>>,
): boolean {
  if (!channel.termsRequired && !channel.isNsfw) return false;
  if (userId && server) {
    if (server.ownerId === userId) return false;
    const listed = server.additional_admins ?? server.additionalAdmins;
    const admins = Array.isArray(listed) ? (listed as unknown[]) : [];
    if (admins.some((admin) => admin === userId || (typeof admin === 'object' && admin !== null && (admin as { id?: string }).id === userId))) return false;
  }
  return !accepted[channel.id];
}

export function useAcceptedChannels(): Readonly<Record<string, true>> {
  return useSnapshot(channelTermsAcceptance).accepted;
}

export function ChannelGate({ channel }: { channel: Channel }) {
  const terms = typeof channel.termsText === 'string' && channel.termsText.trim() ? channel.termsText : null;
  const name = channel.name;
  return (
    <div className="chan-gate" role="dialog" aria-labelledby="chan-gate-title" data-testid="channel-gate">
      <h2 id="chan-gate-title" className="chan-gate__title">#{name}</h2>
      <p>{channel.isNsfw ? <Trans>This channel is marked as age-restricted (NSFW)</Trans> : <Trans>This channel requires you to accept terms before viewing</Trans>}</p>
      {terms ? (
        <section className="chan-gate__terms">
          <h3>
            <Trans>Channel Terms</Trans>
          </h3>
          <div className="chan-gate__terms-text">{terms}</div>
        </section>
      ) : null}
      <p>
        <Trans>You must agree to continue viewing this channel.</Trans>
      </p>
      <div className="chan-gate__actions">
        <button type="button" className={buttonSecondary} onClick={() => history.back()}>
          <Trans>Go Back</Trans>
        </button>
        <button type="button" className={buttonPrimary} onClick={() => acceptChannelTerms(channel.id)}>
          <Trans>I Agree</Trans>
        </button>
      </div>
    </div>
  );
}
