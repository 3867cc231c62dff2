// Entry of the in-game chat overlay's page (src/overlay/chat/chat.html).
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../../shell/PagePlaceholder.tsx';
import { mountPage } from '../../shell/mountPage.tsx';

mountPage(<PagePlaceholder title={<Trans>Chat overlay</Trans>} />);
