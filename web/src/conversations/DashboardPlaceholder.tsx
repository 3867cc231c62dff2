// Stand-in for the home dashboard until the conversations feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function Dashboard() {
  return (
    <PagePlaceholder title={<Trans>Dashboard</Trans>}>
      <p>
        <Trans>Your friends, conversations and activity will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
