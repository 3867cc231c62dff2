// How the server view paints its customization: the channel list takes the
// sidebar pair, the channel views the chat pair and the member panel the
// member-list pair.
import type { CSSProperties } from 'react';
import { useSnapshot } from 'valtio';
import { serverCustomizationState } from './customization.ts';
import { panelImageStyle, panelStyle } from './customizationRules.ts';

export interface ServerChannelBackground {
  sidebarStyle: CSSProperties;
  sidebarImageStyle: CSSProperties | null;
  chatStyle: CSSProperties;
  chatImageStyle: CSSProperties | null;
  memberlistStyle: CSSProperties;
  memberlistImageStyle: CSSProperties | null;
  config: Readonly<Record<string, unknown>>;
}

const EMPTY = {};

export function useServerChannelBackground(serverId: string | null | undefined): ServerChannelBackground {
  const customizations = useSnapshot(serverCustomizationState).customizations;
  const config = ((serverId && customizations[serverId]) || EMPTY) as Readonly<Record<string, unknown>>;
  return {
    sidebarStyle: panelStyle(config, 'sidebar'),
    sidebarImageStyle: panelImageStyle(config, 'sidebar'),
    chatStyle: panelStyle(config, 'chat'),
    chatImageStyle: panelImageStyle(config, 'chat'),
    memberlistStyle: panelStyle(config, 'memberlist'),
    memberlistImageStyle: panelImageStyle(config, 'memberlist'),
    config,
  };
}
