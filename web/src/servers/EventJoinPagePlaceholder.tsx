// Stand-in for joining a server event until the servers feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function EventJoinPage() {
  return (
    <PagePlaceholder title={<Trans>Event</Trans>}>
      <p>
        <Trans>The event you were invited to will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
