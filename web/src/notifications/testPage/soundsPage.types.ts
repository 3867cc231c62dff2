// The handle of the notification sounds' test page, as the end-to-end tests see it.
import type { CustomSoundError, NotificationSoundPrefs, SoundKind } from '../notificationSounds.ts';

declare global {
  interface Window {
    __soundsPage?: {
      /** Offers a file made of `bytes` as the custom sound of `kind`; the answer is the refusal, or null when kept. */
      setCustomSound(kind: SoundKind, bytes: number[], type: string, name: string): Promise<CustomSoundError | null>;
      /** Whether the kind's sound is stored in the browser's database, and its size. */
      storedSize(kind: SoundKind): Promise<number | null>;
      prefs(): NotificationSoundPrefs;
    };
  }
}
