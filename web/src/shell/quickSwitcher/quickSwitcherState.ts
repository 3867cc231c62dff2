// Whether the quick switcher is open; any module opens it from here (the
// keybinds do), and the switcher itself is loaded only when signed in.
import { proxy } from 'valtio';

export const quickSwitcherState = proxy({ isOpen: false });

export function openQuickSwitcher(): void {
  quickSwitcherState.isOpen = true;
}

export function closeQuickSwitcher(): void {
  quickSwitcherState.isOpen = false;
}
