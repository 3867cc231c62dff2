// The stand-alone sign-in page's stylesheets: the design tokens and the
// utility vocabulary, without the main window's global rules.
import 'virtual:velmor-tokens.css';
import './utilities.css';
import './signIn.css';
