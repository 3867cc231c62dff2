// Stand-in for bot discovery until the servers feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function BotDiscovery() {
  return (
    <PagePlaceholder title={<Trans>Bot discovery</Trans>}>
      <p>
        <Trans>Bots to add to your servers will be listed here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
