// Test page of the notification sounds (built only with VELMOR_TEST_PAGES=1, into
// /__test__/sounds.html): custom sounds go through the real checks, with the browser reading the
// files' media metadata, and into the browser's database.
import { getSoundPrefs, setCustomSound, type SoundKind } from '../notificationSounds.ts';
import './soundsPage.types.ts';

const DB_NAME = 'velmor-sounds';
const STORE = 'files';

function storedSize(kind: SoundKind): Promise<number | null> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(DB_NAME);
    // No database yet: nothing is stored, and none is made here (the sounds' own first opening makes it).
    let absent = false;
    open.onupgradeneeded = () => {
      absent = true;
      open.transaction?.abort();
    };
    open.onerror = () => (absent ? resolve(null) : reject(open.error));
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains(STORE)) {
        db.close();
        resolve(null);
        return;
      }
      const get = db.transaction(STORE, 'readonly').objectStore(STORE).get(kind);
      get.onerror = () => reject(get.error);
      get.onsuccess = () => {
        db.close();
        resolve(get.result instanceof Blob ? get.result.size : null);
      };
    };
  });
}

window.__soundsPage = {
  setCustomSound: (kind, bytes, type, name) => setCustomSound(kind, new File([new Uint8Array(bytes)], name, { type })),
  storedSize,
  prefs: getSoundPrefs,
};
