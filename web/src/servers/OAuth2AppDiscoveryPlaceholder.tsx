// Stand-in for app discovery until the servers feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function OAuth2AppDiscovery() {
  return (
    <PagePlaceholder title={<Trans>App discovery</Trans>}>
      <p>
        <Trans>Apps that work with Velmor will be listed here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
