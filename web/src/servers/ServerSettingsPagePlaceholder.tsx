// Stand-in for server settings until the servers feature brings it: a lazily loaded page module
// that names what will be here.
import { useParams } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function ServerSettingsPage() {
  const { serverId } = useParams();
  return (
    <PagePlaceholder title={<Trans>Server settings</Trans>}>
      <p>
        <Trans>The server's settings will be here.</Trans>
      </p>
      {serverId ? <p className="page-placeholder__detail">{serverId}</p> : null}
    </PagePlaceholder>
  );
}
