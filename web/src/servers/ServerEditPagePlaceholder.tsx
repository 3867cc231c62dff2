// Stand-in for the server editor until the servers feature brings it: a lazily loaded page module
// that names what will be here.
import { useParams } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function ServerEditPage() {
  const { serverId } = useParams();
  return (
    <PagePlaceholder title={<Trans>Edit server</Trans>}>
      <p>
        <Trans>The server's name, icon and banner will be edited here.</Trans>
      </p>
      {serverId ? <p className="page-placeholder__detail">{serverId}</p> : null}
    </PagePlaceholder>
  );
}
