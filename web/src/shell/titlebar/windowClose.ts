// The title bar's Close: leave voice first when the program is about to end,
// then ask the host (kept apart from the bar so it loads on its own).
import { currentWindow, invoke } from '../desktop.ts';
import { emitVoiceLeaveBestEffort } from '../../voice/index.ts';

/** The close button: leave voice first when the program is about to end, then ask the host. */
export async function requestWindowClose(): Promise<void> {
  try {
    const closeToTray = await invoke<boolean>('get_close_to_tray').catch(() => false);
    if (closeToTray !== true) emitVoiceLeaveBestEffort();
  } catch {
    // Straight on to the close request.
  }
  try {
    await invoke('handle_close_request');
  } catch {
    await currentWindow.close().catch(() => {});
  }
}
