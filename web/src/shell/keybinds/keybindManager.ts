// The one document-wide key listener of the keybinds: it matches each key
// press against the effective combinations in table order and runs the
// handler registered for the first matching action. The application root
// registers the handlers and initialises the manager while a user is signed
// in, and destroys it at sign-out.
import { logger } from '../../core/logger.ts';
import { comboMatches, getCombo, hasModifier, IS_MAC, isModifierKey, KEYBIND_ACTIONS, keybindState, type KeyCombo } from './keybindState.ts';

const log = logger('KeybindManager');

export type KeybindHandler = () => void | Promise<void>;

function focusIsEditable(): boolean {
  const element = document.activeElement as HTMLElement | null;
  if (!element) return false;
  const tag = element.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || element.isContentEditable;
}

export class KeybindManager {
  private readonly handlers = new Map<string, KeybindHandler>();
  private listening = false;
  private readonly mac: boolean;

  constructor(options: { mac?: boolean } = {}) {
    this.mac = options.mac ?? IS_MAC;
  }

  register(id: string, handler: KeybindHandler): void {
    this.handlers.set(id, handler);
  }

  unregister(id: string): void {
    this.handlers.delete(id);
  }

  getCombo(id: string): KeyCombo | null {
    return getCombo(id);
  }

  init(): void {
    if (this.listening) return;
    this.listening = true;
    document.addEventListener('keydown', this.onKeyDown);
    log.info(`Initialized with ${this.handlers.size} handlers`);
  }

  /** Removes the listener; the handlers stay registered. */
  destroy(): void {
    if (!this.listening) return;
    this.listening = false;
    document.removeEventListener('keydown', this.onKeyDown);
  }

  private readonly onKeyDown = (event: KeyboardEvent): void => {
    if (isModifierKey(event.key) || keybindState.suspended) return;
    const inInput = focusIsEditable();
    for (const action of KEYBIND_ACTIONS) {
      // Turned off by Toggle Hotkeys: only its own combination acts, and turns them on again.
      if (keybindState.hotkeysOff && action.id !== 'toggle_hotkeys') continue;
      const combo = getCombo(action.id);
      if (!combo || !comboMatches(event, combo, this.mac)) continue;
      if (inInput && !action.worksInInput && !hasModifier(combo)) continue;
      const handler = this.handlers.get(action.id);
      if (!handler) continue;
      event.preventDefault();
      event.stopPropagation();
      try {
        void Promise.resolve(handler()).catch((error: unknown) => log.error(`Handler error for ${action.id}:`, error));
      } catch (error) {
        log.error(`Handler error for ${action.id}:`, error);
      }
      return;
    }
  };
}

export const keybindManager = new KeybindManager();
