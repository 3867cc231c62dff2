// The handlers the application root gives the keybind actions while a user is
// signed in. A handler that finds nothing to do returns quietly; the key press
// is still consumed by the manager.
import { useEffect, useRef } from 'react';
import { markChannelAsRead } from '../../core/unread/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { requestVoiceDisconnect, toggleCamera, toggleDeafen, toggleMute, toggleScreenShare } from '../../voice/index.ts';
import { openQuickSwitcher } from '../quickSwitcher/quickSwitcherState.ts';
import { keybindManager, type KeybindHandler, type KeybindManager } from './keybindManager.ts';
import { toggleHotkeys } from './keybindState.ts';

const SCROLL_STEP_PX = 300;
const MESSAGE_CHANNEL_TYPES = new Set([undefined, null, '', 'text', 'announcement']);

function neighbour<T extends { id: string }>(list: readonly T[], id: string | undefined, step: 1 | -1): T | null {
  if (!id) return null;
  const index = list.findIndex((item) => item.id === id);
  if (index < 0) return null;
  return list[index + step] ?? null;
}

function scrollChat(direction: 1 | -1): void {
  document.querySelector('.messages-container')?.scrollBy({ top: direction * SCROLL_STEP_PX, behavior: 'smooth' });
}

/** The handler of every action that has one ("push_to_talk" has none here). */
export function keybindHandlers(navigate: (path: string) => void): Record<string, KeybindHandler> {
  const server = (step: 1 | -1) => () => {
    const next = neighbour(serverStoreState.servers, serverStoreState.currentServer?.id, step);
    if (next) navigate(`/servers/${next.id}`);
  };
  const channel = (step: 1 | -1) => () => {
    const serverId = serverStoreState.currentServer?.id ?? serverStoreState.currentChannel?.serverId;
    const messageChannels = serverStoreState.channels.filter((item) => MESSAGE_CHANNEL_TYPES.has(item.type));
    const next = neighbour(messageChannels, serverStoreState.currentChannel?.id, step);
    if (next && serverId) navigate(`/servers/${serverId}/channels/${next.id}`);
  };
  return {
    quick_switcher: openQuickSwitcher,
    search: openQuickSwitcher,
    toggle_settings: () => navigate('/settings'),
    go_home: () => navigate('/'),
    navigate_server_up: server(-1),
    navigate_server_down: server(1),
    navigate_channel_up: channel(-1),
    navigate_channel_down: channel(1),
    focus_chat_input: () => document.querySelector<HTMLElement>('[data-chat-input]')?.focus(),
    toggle_mute: toggleMute,
    toggle_deafen: toggleDeafen,
    toggle_video: toggleCamera,
    toggle_screen_share: toggleScreenShare,
    disconnect_voice: requestVoiceDisconnect,
    scroll_chat_up: () => scrollChat(-1),
    scroll_chat_down: () => scrollChat(1),
    mark_channel_read: () => {
      const current = serverStoreState.currentChannel;
      if (current?.id) return markChannelAsRead(current.id);
    },
    upload_file: () => document.querySelector<HTMLElement>('[data-file-upload]')?.click(),
    toggle_hotkeys: toggleHotkeys,
  };
}

/** While signed in: the handlers registered and the listener on; at sign-out the listener goes. */
export function useKeybinds(signedIn: boolean, navigate: (path: string) => void, manager: KeybindManager = keybindManager): void {
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  });
  useEffect(() => {
    if (!signedIn) return;
    for (const [id, handler] of Object.entries(keybindHandlers((path) => navigateRef.current(path)))) manager.register(id, handler);
    manager.init();
    return () => manager.destroy();
  }, [signedIn, manager]);
}
