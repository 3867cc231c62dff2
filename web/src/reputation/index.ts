// The signed-in user's reputation points, as the user panel, the reconnect processor and the
// session use them; the data lives in core/mojo.
export { loadMojo, mojoState, reloadMojoSummaryIfLoaded, resetMojo } from '../core/mojo/index.ts';
