// The desktop shell's notification plugin: the permission and plain
// notifications through the host's "plugin:notification" commands. Loaded on
// demand by the notification service.
import { invoke } from '../shell/desktop.ts';

export interface PluginNotification {
  title: string;
  body: string;
  icon?: string;
  group?: string;
}

export async function isPermissionGranted(): Promise<boolean> {
  return (await invoke<boolean>('plugin:notification|is_permission_granted')) === true;
}

export async function requestPermission(): Promise<string> {
  return String(await invoke<string>('plugin:notification|request_permission'));
}

export async function sendNotification(options: PluginNotification): Promise<void> {
  await invoke('plugin:notification|notify', { options });
}
