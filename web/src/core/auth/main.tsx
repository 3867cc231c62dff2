// Entry of the web build's separate sign-in page (auth.html).
import '../../shell/styles/global.css';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../../shell/PagePlaceholder.tsx';
import { mountPage } from '../../shell/mountPage.tsx';

// End-to-end test builds only; release builds compile this away.
if (import.meta.env.VITE_TEST_HOOKS === '1') void import('../testHooks.ts');

mountPage(<PagePlaceholder title={<Trans>Sign in to Velmor</Trans>} />);
