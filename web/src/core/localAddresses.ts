// Loopback addresses that development and test builds use in place of the
// outside world. Plain constants: the build configuration reads them too.

/** The local back end (backend/, `npm start`). */
export const LOCAL_BACKEND = 'http://127.0.0.1:8787';
/** The web client's own development server (`npm run dev`). */
export const LOCAL_WEB = 'http://127.0.0.1:4500';
