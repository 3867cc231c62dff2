// Entry of the in-game voice overlay's page (src/overlay/overlay.html).
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/PagePlaceholder.tsx';
import { mountPage } from '../shell/mountPage.tsx';

mountPage(<PagePlaceholder title={<Trans>Voice overlay</Trans>} />);
