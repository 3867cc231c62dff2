// The main window's stylesheets: the design tokens (generated at build time
// with every mixed colour resolved per palette), the global rules with the
// animations and the feature styles that live with them, and the utility
// vocabulary.
import 'virtual:velmor-tokens.css';
import './global.css';
import './features.css';
import './utilities.css';
