// What the data layer asks of the web shell: navigation, the last visited
// channel of each server and the keybind table come from the shell's own
// modules (one implementation each); the narrow-layout check and the channel
// list's drag reset are the least forms until their features arrive.
export { navigateTo, saveLastVisitedChannel } from '../../shell/navigation.ts';
export { hydrateKeybinds } from '../../shell/keybinds/keybindState.ts';

/** The window is narrower than the 768 px breakpoint. */
export function isNarrowWindow(): boolean {
  return typeof window !== 'undefined' && window.innerWidth < 768;
}

/** Tells the channel list to drop any drag in progress (the channel order changed under it). */
export function sendChannelDragClear(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent('channelDragClear'));
}
