// What the shell reads and calls of the feature subsystems that arrive later:
// calls and their media controls, activity and game integrations, the chat
// overlay's host side, the language packs, the stored custom theme, the
// notification service, the split-view workspace and the reputation points. Until each arrives, its
// stand-in here does nothing and reports "idle".
import { proxy } from 'valtio';
import { IS_WEB } from '../desktop.ts';

export interface CallContext {
  serverId?: string;
  channelId?: string;
}

export const callState = proxy({
  device: {
    isInCall: false,
    currentCallId: null as string | null,
    currentCall: null as { id: string; callType?: string; context?: CallContext | string | null } | null,
  },
});

/** The voice reconnection of the current call. */
export const reconnectState = proxy({ isReconnecting: false, hasFailed: false, error: null as string | null });

/** Tells the back end the user leaves voice, without waiting; never throws. */
export function emitVoiceLeaveBestEffort(): void {}

/** Rejoins the call of before a reload when it is recent. */
export async function restoreCallSession(): Promise<void> {}

/** Drops the pending media-room intent and marks the device as not in a call. */
export function clearCallIntent(): void {}

/** The server a call's context belongs to (the context may be its JSON text). */
export function callServerId(call: { context?: CallContext | string | null } | null): string | null {
  let context = call?.context;
  if (typeof context === 'string') {
    try {
      context = JSON.parse(context) as CallContext;
    } catch {
      return null;
    }
  }
  return context && typeof context.serverId === 'string' ? context.serverId : null;
}

/** Whether the call module's controls (mute, deafen, volumes, the voice section) exist yet. */
export const CALL_CONTROLS_AVAILABLE = false;

/** The local microphone, deafening, camera and screen share of the current call. */
export async function toggleMute(): Promise<void> {}
export async function toggleDeafen(): Promise<void> {}
export async function toggleCamera(): Promise<void> {}
export async function toggleScreenShare(): Promise<void> {}

/** Asks to leave the current voice channel or call. */
export async function requestVoiceDisconnect(): Promise<void> {}

/** Merges into the media settings' push-to-talk record. */
export async function updatePushToTalkSettings(_settings: { enabled: boolean; key?: string }): Promise<void> {}

/** What the split-view workspace opens beside the page. */
export type PaneSpec = { kind: 'friends' } | { kind: 'notes' } | { kind: 'pins'; serverId: string; channelId: string };

/** Opens a pane beside the page in the split view. */
export function openInSplitView(_spec: PaneSpec): void {}

/** The split view's drag label while a block is dragged into it. */
export function setSplitDragLabel(_label: string | null, _kind?: 'widget'): void {}

/** The signed-in user's reputation points; not loaded until the reputation module arrives. */
export const mojoState = proxy({ loaded: false, total: 0 });

/** Loads the signed-in user's reputation points. */
export async function loadMojo(): Promise<void> {}

/** Re-applies the stored custom theme. */
export function loadActiveTheme(): void {}

/** Re-applies the user's community language pack. */
export async function restoreActivePack(): Promise<void> {}

export function startActivityDetection(): void {}
export function stopActivityDetection(): void {}
export function startGameIntegrations(): void {}
export function startChatOverlay(): void {}
export function stopChatOverlay(): void {}

export type PermissionStatus = 'granted' | 'denied' | 'default' | 'unknown';

/** The notification permission: the page's own in a browser; unknown on the desktop until its plugin arrives. */
export async function getPermissionStatus(): Promise<PermissionStatus> {
  if (!IS_WEB || typeof Notification === 'undefined') return 'unknown';
  return Notification.permission;
}

/** Opens the system's notification settings (desktop only); false when it cannot. */
export async function openNotificationSettings(): Promise<boolean> {
  return false;
}

/** Asks for the notification permission and, where supported, subscribes to push. */
export async function enablePushNotifications(): Promise<PermissionStatus> {
  if (!IS_WEB || typeof Notification === 'undefined') return 'unknown';
  try {
    return await Notification.requestPermission();
  } catch {
    return Notification.permission;
  }
}
