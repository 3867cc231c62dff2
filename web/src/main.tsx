// Entry of the main window's page (index.html): mounts the client under the
// boot splash, which the client takes down once it is up.
import './shell/styles/index.ts';
import { hideBootSplash } from './core/bootSplash.ts';
import { AppPlaceholder } from './shell/AppPlaceholder.tsx';
import { mountPage } from './shell/mountPage.tsx';

try {
  // A client that cannot render must not leave the user looking at the splash.
  mountPage(<AppPlaceholder />, { onFatalError: hideBootSplash });
} catch (error) {
  hideBootSplash();
  throw error;
}
