// Entry of the update window's page (updater.html).
import '../shell/styles/global.css';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/PagePlaceholder.tsx';
import { mountPage } from '../shell/mountPage.tsx';

mountPage(<PagePlaceholder title={<Trans>Velmor update</Trans>} />);
