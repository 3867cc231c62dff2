// Entry of the web build's separate sign-in page (auth.html).
import '../../shell/styles/global.css';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../../shell/PagePlaceholder.tsx';
import { mountPage } from '../../shell/mountPage.tsx';

// Test builds only; release builds compile this away.
if (__VELMOR_TEST_BUILD__) void import('../testHooks.ts');

mountPage(<PagePlaceholder title={<Trans>Sign in to Velmor</Trans>} />);
