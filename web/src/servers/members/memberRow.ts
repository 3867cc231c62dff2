// What one member row of the member panel shows, worked out from the row the
// back end sent, the presence store and the server's voice states: online or
// not, the status line, the profile art behind an online row, whether the
// role badge is worth showing beside the group it sits in, and the one
// activity line. The art's translucent colours are computed here (the
// desktop engine has no color-mix()).
import { evaluateColor, formatColor, mix, type Rgba } from '../../shell/styles/color.ts';
import type { MemberRowItem } from '../../core/records/index.ts';

const TRANSPARENT: Rgba = { r: 0, g: 0, b: 0, a: 0 };

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A colour at `percent` % over transparent, or null when the text is no colour. */
export function translucent(color: string, percent: number): string | null {
  if (!color) return null;
  try {
    return formatColor(mix('srgb', evaluateColor(color), percent, TRANSPARENT, null));
  } catch {
    return null;
  }
}

export interface ProfileArt {
  bannerUrl: string | null;
  background: string | null;
  effectUrl: string | null;
  /** 0 to 1. */
  effectOpacity: number;
}

/** The art behind an online member's row (none for offline members). */
export function profileArtOf(row: MemberRowItem, online: boolean): ProfileArt | null {
  if (!online) return null;
  const primary = translucent(text(row.primaryColor), 26);
  const secondary = translucent(text(row.secondaryColor), 18);
  let background: string | null = null;
  if (primary && secondary) background = `linear-gradient(110deg, ${primary}, ${secondary})`;
  else if (text(row.primaryColor)) background = translucent(text(row.primaryColor), 22);
  const opacity = typeof row.profileEffectOpacity === 'number' && Number.isFinite(row.profileEffectOpacity) ? row.profileEffectOpacity : 50;
  const art: ProfileArt = {
    bannerUrl: text(row.bannerUrl) || null,
    background,
    effectUrl: text(row.profileEffectUrl) || null,
    effectOpacity: Math.min(100, Math.max(0, opacity)) / 100,
  };
  return art.bannerUrl || art.background || art.effectUrl ? art : null;
}

/** Whether a role badge label is shown in a row under the group `groupName`. */
export function showsBadgeLabel(badge: { kind: string; label: string } | null, groupName: string): boolean {
  if (!badge || badge.kind === 'owner') return false;
  return badge.label.trim().toLowerCase() !== groupName.trim().toLowerCase();
}

export interface PresenceLike {
  isOnline?: boolean;
  status?: string;
  statusType?: string;
  statusText?: string;
  statusEmoji?: string;
}

/** Online by the presence store when it knows the user, else by the row. */
export function isRowOnline(row: MemberRowItem, presence: PresenceLike | undefined): boolean {
  if (presence) {
    const status = presence.status ?? presence.statusType;
    if (status === 'invisible' || status === 'offline') return false;
    return presence.isOnline !== false;
  }
  return row.isOnline === true;
}

export type ActivityLine =
  | { kind: 'screen' }
  | { kind: 'voice'; channelName: string | null }
  | { kind: 'game'; text: string; iconUrl: string | null }
  | { kind: 'status'; emoji: string; text: string }
  | null;

/** Where the member sits in this server's voice channels, if anywhere. */
export interface VoiceSeat {
  channelName: string | null;
  isScreenSharing: boolean;
}

/** The one line under the name: screen share, voice channel, activity, else the status. */
export function activityLineOf(row: MemberRowItem, online: boolean, presence: PresenceLike | undefined, seat: VoiceSeat | null, apiBase: string): ActivityLine {
  if (online && seat?.isScreenSharing) return { kind: 'screen' };
  if (online && seat) return { kind: 'voice', channelName: seat.channelName };
  const activity = (row.activity ?? null) as { name?: unknown; state?: unknown; activityState?: unknown; appId?: unknown; iconHash?: unknown } | null;
  const name = text(activity?.name);
  if (activity && name) {
    const state = text(activity.activityState) || text(activity.state);
    const appId = text(activity.appId);
    const iconHash = text(activity.iconHash);
    return {
      kind: 'game',
      text: state ? `${name} · ${state}` : name,
      iconUrl: appId && iconHash ? `${apiBase}/api/game-icon/${encodeURIComponent(appId)}/${encodeURIComponent(iconHash)}` : null,
    };
  }
  const statusText = text(presence?.statusText) || text(row.statusText) || text(row.customStatus);
  const emoji = text(presence?.statusEmoji) || text(row.statusEmoji);
  return statusText || emoji ? { kind: 'status', emoji, text: statusText } : null;
}
