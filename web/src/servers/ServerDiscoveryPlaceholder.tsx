// Stand-in for server discovery until the servers feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function ServerDiscovery() {
  return (
    <PagePlaceholder title={<Trans>Server discovery</Trans>}>
      <p>
        <Trans>Public servers to join will be listed here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
