// Stand-in for the notification inbox until the conversations feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function Notifications() {
  return (
    <PagePlaceholder title={<Trans>Notifications</Trans>}>
      <p>
        <Trans>Your mentions, replies and other notifications will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
