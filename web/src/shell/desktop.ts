// The one door to the desktop host. The host injects its bridge object into
// every page before any page script runs; nothing outside this module may
// touch it (a lint rule enforces that). Without the bridge the page runs as
// the web build: IS_WEB is true, commands fail and events never arrive.

export type Unlisten = () => void;

interface DesktopBridge {
  readonly label: string;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  emit(event: string, payload?: unknown): void;
}

declare global {
  interface Window {
    __VELMOR__?: DesktopBridge;
  }
}

function bridge(): DesktopBridge | undefined {
  return typeof window === 'undefined' ? undefined : (window.__VELMOR__ ?? undefined);
}

/** True when the page runs without the desktop host (the web build). */
export const IS_WEB: boolean = bridge() === undefined;

/** The label of the window this page runs in ("main", "overlay", "chat-overlay", "updater"); "main" on the web. */
export const currentWindowLabel: string = bridge()?.label ?? 'main';

/** A refused or failed host command; the message is the host's error text. */
export class DesktopCommandError extends Error {
  readonly command: string;

  constructor(command: string, message: string) {
    super(message);
    this.name = 'DesktopCommandError';
    this.command = command;
  }
}

/** Runs a host command. Rejects with DesktopCommandError, also when there is no host. */
export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const host = bridge();
  if (!host) throw new DesktopCommandError(command, `Command ${command} needs the desktop app`);
  try {
    return (await host.invoke(command, args)) as T;
  } catch (error) {
    throw new DesktopCommandError(command, typeof error === 'string' ? error : String((error as Error)?.message ?? error));
  }
}

/** Listens to a host event; the returned function stops listening. Does nothing on the web. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const host = bridge();
  if (!host) return () => {};
  return host.listen(event, handler as (payload: unknown) => void);
}

/** Sends an event to the host and the other windows. Does nothing on the web. */
export function emit(event: string, payload?: unknown): void {
  bridge()?.emit(event, payload);
}

/**
 * The attribute that marks an element (and what it holds) as a drag region of
 * the window (the custom title bar). The value "false" unmarks an element
 * inside a region. The host's page script moves the window on a primary-button
 * press inside a region; the modal backdrop uses the same marking.
 */
export const DRAG_REGION_ATTRIBUTE = 'data-drag-region';

/** The host event that tells a window its inner size changed (window-system pixels). */
export const RESIZE_EVENT = 'window://resize';

/** The window this page runs in, through the host's window commands. Every call rejects on the web. */
export interface DesktopWindow {
  readonly label: string;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  setFullscreen(fullscreen: boolean): Promise<void>;
  isVisible(): Promise<boolean>;
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
  close(): Promise<void>;
  /** Logical pixels. */
  setSize(width: number, height: number): Promise<void>;
  setAlwaysOnTop(onTop: boolean): Promise<void>;
  setIgnoreCursorEvents(ignore: boolean): Promise<void>;
  /** Lets the window manager move the window with the pointer (call on a primary-button press). */
  startDragging(): Promise<void>;
  onResized(handler: (size: { width: number; height: number }) => void): Unlisten;
}

function windowCommand<T = void>(command: string, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(`plugin:window|${command}`, args);
}

export const currentWindow: DesktopWindow = {
  label: currentWindowLabel,
  minimize: () => windowCommand('minimize'),
  toggleMaximize: () => windowCommand('toggle_maximize'),
  isMaximized: () => windowCommand<boolean>('is_maximized'),
  isFullscreen: () => windowCommand<boolean>('is_fullscreen'),
  setFullscreen: (fullscreen) => windowCommand('set_fullscreen', { value: fullscreen }),
  isVisible: () => windowCommand<boolean>('is_visible'),
  show: () => windowCommand('show'),
  hide: () => windowCommand('hide'),
  setFocus: () => windowCommand('set_focus'),
  close: () => windowCommand('close'),
  setSize: (width, height) => windowCommand('set_size', { width, height }),
  setAlwaysOnTop: (onTop) => windowCommand('set_always_on_top', { value: onTop }),
  setIgnoreCursorEvents: (ignore) => windowCommand('set_ignore_cursor_events', { value: ignore }),
  startDragging: () => windowCommand('start_dragging'),
  onResized: (handler) => listen(RESIZE_EVENT, handler),
};

/** Sets the zoom factor of this page's webview (1 is 100 %). */
export function setWebviewZoom(factor: number): Promise<void> {
  return invoke('plugin:webview|set_webview_zoom', { value: factor });
}

/** Starts moving the window with the pointer. Does nothing on the web; failures are ignored. */
export function startWindowDrag(): void {
  if (IS_WEB) return;
  currentWindow.startDragging().catch(() => {});
}

/** Opens an outside address with the system's default handler (the desktop's "open"). */
export function shellOpen(url: string): Promise<void> {
  return invoke('plugin:shell|open', { path: url });
}
